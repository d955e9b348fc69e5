// Lets the caret stop blinking when the user stops typing, as GTK's own text
// fields do: after gtk-cursor-blink-timeout seconds (10 by default) without a
// key, click, scroll or touch in the window, the caret stays lit until the
// next input. The web engine reads whether and how fast the caret blinks but
// not this timeout, so it blinks for as long as the window is open, and on a
// machine that draws on the CPU every blink wakes both processes and keeps
// the engine's frame clock running: most of what an idle window costs.
//
// The engine has no call to stop the caret lit. Its blink period is a GTK
// setting it follows at once, keeping the caret as it is until the next
// period ends: the shell makes the period a day long right after a frame in
// which the caret came on (the tiled frame judges the pixels), so the caret
// stays lit; input gives the desktop's own period back.
#pragma once

#include <gtk/gtk.h>

namespace sagewell::platform::gtk {

// Watches the input of `window`, whose web view is shown by `tiled_frame`
// (see tiled_frame.h). Lives as long as the window.
void stop_caret_blink_when_idle(GtkWindow* window, GtkWidget* tiled_frame);

}  // namespace sagewell::platform::gtk
