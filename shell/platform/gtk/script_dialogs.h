// The page's alert, confirm and prompt dialogs as the program's own dialogs: a window
// titled with the product name, over the program's window, with the page's question and
// the usual answers, instead of the engine's sheet titled with the page address.
#pragma once

#include <gtk/gtk.h>
#include <webkit/webkit.h>

namespace sagewell::platform::gtk {

// Shows the script dialogs of `view` over `parent`, titled `title`. A view driven by
// automation keeps the engine's dialogs, which the automation answers.
void show_script_dialogs_as_own(WebKitWebView* view, GtkWindow* parent, const char* title);

}  // namespace sagewell::platform::gtk
