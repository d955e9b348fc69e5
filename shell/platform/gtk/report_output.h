// Save dialogs and printing of report documents for the Linux host.
#pragma once

#include <gtk/gtk.h>
#include <webkit/webkit.h>

#include <filesystem>
#include <functional>
#include <string>

#include "commands/report_commands.h"

namespace sagewell::platform::gtk {

// The folder a save dialog opens in: the user's documents folder (XDG), else the home folder.
std::filesystem::path default_save_folder();

// Asks the user where to save `suggested_name`, starting in `default_save_folder()` with that
// name. Test builds given an answers file read the answer from it instead (see
// HostOptions::test_save_answers; "accept" takes the offered folder and name).
void choose_save_path(GtkWindow* parent, const std::string& suggested_name,
                      const std::string& test_answers,
                      std::function<void(commands::SaveChoice)> done);

// Loads `html` into a web view of its own (no scripts, no window) and prints
// it to a PDF file, letter size.
void print_html_to_pdf(WebKitWebContext* context, std::string html, std::filesystem::path file,
                       commands::PrintDone done);

// The same document through the print dialog.
void print_html_with_dialog(WebKitWebContext* context, GtkWindow* parent, std::string html,
                            commands::PrintDone done);

// Every download of the session asks where to save it; a dismissed dialog
// cancels the download, which then leaves no file. Hooking a session twice
// keeps the first hook.
void ask_download_destinations(WebKitNetworkSession* session,
                               std::function<GtkWindow*()> parent, std::string test_answers);

}  // namespace sagewell::platform::gtk
