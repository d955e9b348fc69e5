/*
 * Replaces the web view's script dialogs with GTK message dialogs. on_script_dialog builds the
 * window and returns at once, keeping the request referenced in a Shown; on_response later passes
 * the user's answer to the engine, closes the request and frees both. The page waits for its
 * answer in between.
 */
#include "platform/gtk/script_dialogs.h"

#include <string>

namespace sagewell::platform::gtk {
namespace {

struct Shown {
  WebKitScriptDialog* request;
  GtkEntry* entry;  // the prompt's answer field, else null
};

// Only the OK button accepts; Cancel, Escape and closing the window arrive as other responses and
// count as declined.
void on_response(GtkDialog* dialog, int response, gpointer data) {
  auto* shown = static_cast<Shown*>(data);
  const bool accepted = response == GTK_RESPONSE_OK;
  switch (webkit_script_dialog_get_dialog_type(shown->request)) {
    case WEBKIT_SCRIPT_DIALOG_CONFIRM:
    case WEBKIT_SCRIPT_DIALOG_BEFORE_UNLOAD_CONFIRM:
      webkit_script_dialog_confirm_set_confirmed(shown->request, accepted);
      break;
    case WEBKIT_SCRIPT_DIALOG_PROMPT:
      // A declined prompt answers null, which the engine gives when no text is set.
      if (accepted) {
        webkit_script_dialog_prompt_set_text(
            shown->request, gtk_editable_get_text(GTK_EDITABLE(shown->entry)));
      }
      break;
    case WEBKIT_SCRIPT_DIALOG_ALERT:
      break;
  }
  // The answer must be set before this, as closing sends it to the page. The unref matches the
  // reference taken in on_script_dialog.
  webkit_script_dialog_close(shown->request);
  webkit_script_dialog_unref(shown->request);
  delete shown;
  // Destroyed last, because the entry read above is a child of this dialog.
  gtk_window_destroy(GTK_WINDOW(dialog));
}

struct Target {
  GtkWindow* parent;
  std::string title;
};

gboolean on_script_dialog(WebKitWebView* view, WebKitScriptDialog* request, gpointer data) {
  if (webkit_web_view_is_controlled_by_automation(view)) return FALSE;
  const auto* target = static_cast<const Target*>(data);
  const WebKitScriptDialogType type = webkit_script_dialog_get_dialog_type(request);
  const bool asks = type != WEBKIT_SCRIPT_DIALOG_ALERT;
  // The "%s" keeps percent signs in the page's message from being read as format directives.
  GtkWidget* dialog = gtk_message_dialog_new(
      target->parent, static_cast<GtkDialogFlags>(GTK_DIALOG_MODAL | GTK_DIALOG_DESTROY_WITH_PARENT),
      asks ? GTK_MESSAGE_QUESTION : GTK_MESSAGE_INFO, asks ? GTK_BUTTONS_OK_CANCEL : GTK_BUTTONS_OK,
      "%s", webkit_script_dialog_get_message(request));
  gtk_window_set_title(GTK_WINDOW(dialog), target->title.c_str());
  gtk_dialog_set_default_response(GTK_DIALOG(dialog), GTK_RESPONSE_OK);
  auto* shown = new Shown{webkit_script_dialog_ref(request), nullptr};
  if (type == WEBKIT_SCRIPT_DIALOG_PROMPT) {
    shown->entry = GTK_ENTRY(gtk_entry_new());
    gtk_editable_set_text(GTK_EDITABLE(shown->entry),
                          webkit_script_dialog_prompt_get_default_text(request));
    // Enter in the field then acts as OK, the default response set above.
    gtk_entry_set_activates_default(shown->entry, TRUE);
    GtkWidget* area = gtk_message_dialog_get_message_area(GTK_MESSAGE_DIALOG(dialog));
    gtk_box_append(GTK_BOX(area), GTK_WIDGET(shown->entry));
  }
  g_signal_connect(dialog, "response", G_CALLBACK(on_response), shown);
  gtk_window_present(GTK_WINDOW(dialog));
  return TRUE;
}

}  // namespace

void show_script_dialogs_as_own(WebKitWebView* view, GtkWindow* parent, const char* title) {
  // The title is copied but the parent is only borrowed. The target is deleted when the handler is
  // disconnected, at the latest with the view.
  g_signal_connect_data(
      view, "script-dialog", G_CALLBACK(on_script_dialog), new Target{parent, title},
      [](gpointer data, GClosure*) { delete static_cast<Target*>(data); },
      static_cast<GConnectFlags>(0));
}

}  // namespace sagewell::platform::gtk
