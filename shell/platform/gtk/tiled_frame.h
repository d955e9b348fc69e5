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

}  // namespace sagewell::platform::gtk
