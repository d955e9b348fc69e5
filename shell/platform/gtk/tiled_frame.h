// A container showing one child (the web view) through tiles, for machines
// that draw on the CPU. The window's renderer repaints the whole of a picture
// that changes, and the web view hands over a whole new picture for every
// frame, so a blinking caret or a typed letter repainted and sent to the X
// server the entire window. The frame compares each new picture with the last
// one and replaces only the tiles that changed (see platform/tile_damage.h).
#pragma once

#include <gtk/gtk.h>

namespace sagewell::platform::gtk {

GtkWidget* tiled_frame_new(GtkWidget* child);

// Calls `on_caret_lit(data)` after each frame whose only change is a text
// caret coming on (see platform/caret_mark.h); one watcher per frame.
void tiled_frame_watch_caret(GtkWidget* frame, void (*on_caret_lit)(gpointer), gpointer data);

}  // namespace sagewell::platform::gtk
