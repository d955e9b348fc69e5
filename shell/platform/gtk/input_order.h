// Keeps a click behind the keys typed before it. The web engine sends key
// presses to the page one at a time (the next once the page has handled the
// last) and pointer presses on a queue of their own, so a click made while
// keys still wait could move the focus before them: the rest of a username
// landed in the password field. While keys are on their way, a pointer press
// and every input after it are held back in order and passed on once the
// page has seen every key sent (or after at most half a second).
#pragma once

#include <gtk/gtk.h>
#include <webkit/webkit.h>

namespace sagewell::platform::gtk {

// Watches the input of `window`, whose content holds `view`; `page_origin`
// ("scheme://host") limits the page-side key count to the program's own
// documents. Lives as long as the window.
void keep_clicks_behind_keys(GtkWindow* window, WebKitWebView* view, const char* page_origin);

}  // namespace sagewell::platform::gtk
