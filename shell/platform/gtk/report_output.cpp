/*
 * Asks where reports and downloads go, and prints report HTML from web views that are never put in
 * a window. Answers come back through callbacks: a dialog or print job keeps its state on the
 * heap, passes it along as user data, and the handler that ends it frees it or queues that. A
 * print runs from print_html through the load handlers to start_print, and its ways out meet in
 * finish, which calls back once and queues release_job. A download goes from the session's hook to
 * choose_save_path, whose answer sets the destination or cancels it.
 */
#include "platform/gtk/report_output.h"

#include <gtk/gtkunixprint.h>

#include "platform/owner_only.h"

#include <fstream>
#include <memory>
#include <optional>
#include <sstream>
#include <utility>

namespace sagewell::platform::gtk {
namespace {

namespace fs = std::filesystem;
using commands::SaveChoice;

#if SAGEWELL_SHELL_AUTOMATION
SaveChoice test_answer(const std::string& answers_file, const std::string& suggested_name) {
  std::ifstream in(answers_file);
  std::stringstream text;
  text << in.rdbuf();
  // A file that cannot be opened leaves this empty, which counts as a cancelled dialog below.
  std::string answer = text.str();
  while (!answer.empty() && (answer.back() == '\n' || answer.back() == ' ')) answer.pop_back();
  if (answer.empty() || answer == "cancel") return {SaveChoice::Kind::kCancelled, {}};
  if (answer == "accept") return {SaveChoice::Kind::kPath, default_save_folder() / suggested_name};
  // A trailing slash names a folder: "/tmp/out/" with the suggested name "a.pdf" gives
  // "/tmp/out/a.pdf", while "/tmp/out" is taken as the file itself.
  if (answer.back() == '/') return {SaveChoice::Kind::kPath, std::filesystem::path(answer) / suggested_name};
  return {SaveChoice::Kind::kPath, answer};
}
#endif

using SaveDone = std::function<void(SaveChoice)>;

// Takes the file: a local path, or no dialog result the shell can write to.
void answer_with_file(GFile* file, const SaveDone& done) {
  char* path = g_file_get_path(file);
  g_object_unref(file);
  // A location without a local path, such as some remote mounts, gives null here and is reported
  // as unavailable, not as cancelled.
  if (!path) return done({SaveChoice::Kind::kUnavailable, {}});
  SaveChoice choice{SaveChoice::Kind::kPath, path};
  g_free(path);
  done(choice);
}

#if GTK_CHECK_VERSION(4, 10, 0)
void on_save_chosen(GObject* source, GAsyncResult* result, gpointer data) {
  // Takes back the callback that choose_save_path allocated, so each return below frees it.
  std::unique_ptr<SaveDone> done(static_cast<SaveDone*>(data));
  GError* error = nullptr;
  GFile* file = gtk_file_dialog_save_finish(GTK_FILE_DIALOG(source), result, &error);
  if (!file) {
    // Closing the dialog is the user's choice and counts as cancelled; another error means the
    // dialog itself could not do its work.
    const bool dismissed = error && error->domain == GTK_DIALOG_ERROR &&
                           (error->code == GTK_DIALOG_ERROR_DISMISSED ||
                            error->code == GTK_DIALOG_ERROR_CANCELLED);
    if (error) g_error_free(error);
    return (*done)({dismissed ? SaveChoice::Kind::kCancelled : SaveChoice::Kind::kUnavailable, {}});
  }
  answer_with_file(file, *done);
}
#else
void on_save_response(GtkNativeDialog* dialog, int response, gpointer data) {
  std::unique_ptr<SaveDone> done(static_cast<SaveDone*>(data));
  // The file has to be fetched before the dialog is released. A response other than accept,
  // closing the window included, leaves it null and counts as cancelled.
  GFile* file = response == GTK_RESPONSE_ACCEPT ? gtk_file_chooser_get_file(GTK_FILE_CHOOSER(dialog))
                                                : nullptr;
  g_object_unref(dialog);
  if (!file) return (*done)({SaveChoice::Kind::kCancelled, {}});
  answer_with_file(file, *done);
}
#endif

// One print from load to answer. It owns a reference to the view, the session and the operation,
// while the parent window is only borrowed. finish is the one place that schedules its deletion.
struct PrintJob {
  WebKitWebView* view = nullptr;
  WebKitNetworkSession* session = nullptr;
  WebKitPrintOperation* operation = nullptr;
  std::filesystem::path file;  // empty: through the print dialog
  GtkWindow* parent = nullptr;
  commands::PrintDone done;
  bool finished = false;
};

// Runs as an idle callback, outside the signals of the objects it releases. The operation is still
// null when the job ended before start_print, for example because the load failed.
gboolean release_job(gpointer data) {
  auto* job = static_cast<PrintJob*>(data);
  if (job->operation) g_object_unref(job->operation);
  g_object_unref(job->view);
  g_object_unref(job->session);
  delete job;
  return G_SOURCE_REMOVE;
}

// Answers once; the view goes away after the signal that ended the job returned.
void finish(PrintJob* job, std::optional<std::string> error) {
  // The first ending wins. WebKit emits "finished" after "failed" too, and without this check that
  // second signal would report success and queue a second release.
  if (job->finished) return;
  job->finished = true;
  // The program creates files owner-only; one the user saves gets the usual permissions.
  std::error_code ignored;
  // Only a successful print to a known file gets here; a job through the print dialog has no path.
  // A failure to change the permissions does not fail the print.
  if (!error && !job->file.empty()) fs::permissions(job->file, user_file_permissions(), ignored);
  // Moved out of the job first, so the callback stays valid even if it runs the main loop and
  // release_job deletes the job meanwhile.
  auto done = std::move(job->done);
  g_idle_add(release_job, job);
  done(std::move(error));
}

void on_print_failed(WebKitPrintOperation*, GError* error, gpointer data) {
  finish(static_cast<PrintJob*>(data), std::string(error ? error->message : "printing failed"));
}

void on_print_finished(WebKitPrintOperation*, gpointer data) {
  finish(static_cast<PrintJob*>(data), std::nullopt);
}

// The file printer of GTK's print backends, found by what it is: a virtual printer that takes
// PDF, of the file backend when several qualify. Its name ("Print to File") is translated into
// the desktop's language, so it cannot be looked up by name.
struct PrinterSearch {
  std::string name;
  int rank = 0;  // 2: the file backend's; 1: another virtual PDF printer
  std::function<void(std::string)> done;
};

// Returning TRUE stops the enumeration. Only a higher rank replaces the candidate: of two virtual
// PDF printers with rank 1 the first stays, and the file backend's printer with rank 2 replaces it
// and ends the search.
gboolean consider_printer(GtkPrinter* printer, gpointer data) {
  auto* search = static_cast<PrinterSearch*>(data);
  if (!gtk_printer_is_virtual(printer) || !gtk_printer_accepts_pdf(printer)) return FALSE;
  GtkPrintBackend* backend = gtk_printer_get_backend(printer);
  const bool file_backend =
      backend != nullptr && g_str_has_suffix(G_OBJECT_TYPE_NAME(backend), "File");
  const int rank = file_backend ? 2 : 1;
  if (rank > search->rank) {
    search->rank = rank;
    search->name = gtk_printer_get_name(printer);
  }
  return file_backend;  // the file backend's printer ends the search
}

// Runs as the enumeration's destroy notify, whether the search stopped early or ran out of
// printers, so the answer is given in one place. The name is still empty if nothing qualified.
void end_printer_search(gpointer data) {
  std::unique_ptr<PrinterSearch> search(static_cast<PrinterSearch*>(data));
  search->done(std::move(search->name));
}

// Calls `done` from the main loop with the file printer's name, or "" when there is none.
void find_file_printer(std::function<void(std::string)> done) {
  gtk_enumerate_printers(consider_printer, new PrinterSearch{{}, 0, std::move(done)}, end_printer_search,
                         FALSE);
}

void start_print(PrintJob* job, const std::string& file_printer);

// The dialog lets the user pick a printer, so only a print to a file has to look one up before the
// operation is set up.
void start_print(PrintJob* job) {
  if (job->file.empty()) return start_print(job, {});
  find_file_printer([job](std::string printer) {
    if (job->finished) return;
    if (printer.empty()) return finish(job, std::string("no printer that writes PDF files was found"));
    start_print(job, printer);
  });
}

void start_print(PrintJob* job, const std::string& file_printer) {
  job->operation = webkit_print_operation_new(job->view);
  GtkPageSetup* setup = gtk_page_setup_new();
  GtkPaperSize* letter = gtk_paper_size_new(GTK_PAPER_NAME_LETTER);
  gtk_page_setup_set_paper_size(setup, letter);
  gtk_paper_size_free(letter);
  // Letter paper is 8.5 by 11 inches, so 0.45 on each side leaves 7.6 by 10.1 inches for the
  // report.
  for (auto* set_margin : {gtk_page_setup_set_top_margin, gtk_page_setup_set_bottom_margin,
                           gtk_page_setup_set_left_margin, gtk_page_setup_set_right_margin}) {
    set_margin(setup, 0.45, GTK_UNIT_INCH);
  }
  webkit_print_operation_set_page_setup(job->operation, setup);
  g_object_unref(setup);
  GtkPrintSettings* settings = gtk_print_settings_new();
  if (!job->file.empty()) {
    gtk_print_settings_set_printer(settings, file_printer.c_str());
    // The printer setting wants a URI. The path must be absolute: g_filename_to_uri returns null
    // for a relative one, and the output location would stay unset.
    char* uri = g_filename_to_uri(job->file.c_str(), nullptr, nullptr);
    gtk_print_settings_set(settings, GTK_PRINT_SETTINGS_OUTPUT_URI, uri);
    g_free(uri);
    gtk_print_settings_set(settings, GTK_PRINT_SETTINGS_OUTPUT_FILE_FORMAT, "pdf");
  }
  webkit_print_operation_set_print_settings(job->operation, settings);
  g_object_unref(settings);
  // Connected before printing starts, so that no ending can be missed; these two handlers are how
  // a started print reaches finish.
  g_signal_connect(job->operation, "failed", G_CALLBACK(on_print_failed), job);
  g_signal_connect(job->operation, "finished", G_CALLBACK(on_print_finished), job);
  if (!job->file.empty()) return webkit_print_operation_print(job->operation);
  // Blocks until the user has answered. Cancelling ends the job without an error, so the caller
  // cannot tell it from a finished print; otherwise the signals above end it.
  if (webkit_print_operation_run_dialog(job->operation, job->parent) ==
      WEBKIT_PRINT_OPERATION_RESPONSE_CANCEL) {
    finish(job, std::nullopt);
  }
}

void on_print_view_loaded(WebKitWebView* view, WebKitLoadEvent event, gpointer data) {
  if (event != WEBKIT_LOAD_FINISHED) return;
  // Disconnected after the first finished load, so one job cannot start two prints.
  g_signal_handlers_disconnect_by_func(view, reinterpret_cast<gpointer>(on_print_view_loaded), data);
  auto* job = static_cast<PrintJob*>(data);
  // WebKit reports a load as finished after a failure as well; by then on_print_view_load_failed
  // has ended the job, which is still allocated until the idle callback runs.
  if (!job->finished) start_print(job);
}

gboolean on_print_view_load_failed(WebKitWebView*, WebKitLoadEvent, gchar*, GError* error,
                                   gpointer data) {
  finish(static_cast<PrintJob*>(data), std::string(error ? error->message : "the report did not load"));
  // TRUE marks the failure as handled, so WebKit loads no error page of its own into the view.
  return TRUE;
}

// The document is loaded once; links in it go nowhere.
gboolean on_print_view_policy(WebKitWebView*, WebKitPolicyDecision* decision,
                              WebKitPolicyDecisionType type, gpointer) {
  // Responses keep WebKit's default handling. The remaining types, navigation and new window, both
  // carry a navigation decision, which the cast below relies on.
  if (type == WEBKIT_POLICY_DECISION_TYPE_RESPONSE) return FALSE;
  auto* action = webkit_navigation_policy_decision_get_navigation_action(
      WEBKIT_NAVIGATION_POLICY_DECISION(decision));
  const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
  // "about:blank" is the base address print_html loads the document under, so the two must stay
  // the same or the report itself would be refused.
  if (type == WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION && uri &&
      g_str_equal(uri, "about:blank")) {
    webkit_policy_decision_use(decision);
  } else {
    webkit_policy_decision_ignore(decision);
  }
  return TRUE;
}

void print_html(WebKitWebContext* context, std::string html, std::filesystem::path file,
                GtkWindow* parent, commands::PrintDone done) {
  auto* job = new PrintJob{};
  job->file = std::move(file);
  job->parent = parent;
  job->done = std::move(done);
  // Its own ephemeral session: the report never touches the window's storage.
  job->session = webkit_network_session_new_ephemeral();
  WebKitSettings* settings = webkit_settings_new();
  webkit_settings_set_enable_javascript(settings, FALSE);
  webkit_settings_set_auto_load_images(settings, TRUE);
  // The context and the session can only be set while the view is being constructed, hence
  // g_object_new with properties.
  job->view = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context,
                                           "network-session", job->session, "settings",
                                           settings, nullptr));
  // A new widget has a floating reference and no container takes this one, so the job claims it
  // and release_job gives it up.
  g_object_ref_sink(job->view);
  g_object_unref(settings);
  g_signal_connect(job->view, "decide-policy", G_CALLBACK(on_print_view_policy), nullptr);
  g_signal_connect(job->view, "load-changed", G_CALLBACK(on_print_view_loaded), job);
  g_signal_connect(job->view, "load-failed", G_CALLBACK(on_print_view_load_failed), job);
  webkit_web_view_load_html(job->view, html.c_str(), "about:blank");
}

// Shared by the downloads of one session and owned by that session. The parent is a function so
// that each download asks for the window at that moment.
struct DownloadAsk {
  std::function<GtkWindow*()> parent;
  std::string test_answers;
};

gboolean on_decide_destination(WebKitDownload* download, gchar* suggested_name, gpointer data) {
  auto* ask = static_cast<DownloadAsk*>(data);
  // The dialog answers after this handler has returned, so the download is kept alive until the
  // callback below releases it.
  g_object_ref(download);
  choose_save_path(ask->parent(), suggested_name ? suggested_name : "download",
                   ask->test_answers, [download](SaveChoice choice) {
                     if (choice.kind == SaveChoice::Kind::kPath) {
                       // The dialog already asked before replacing a file.
                       webkit_download_set_allow_overwrite(download, TRUE);
                       webkit_download_set_destination(download, choice.path.c_str());
                     } else {
                       // An unavailable dialog cancels just like a dismissed one; otherwise the
                       // download would wait for a destination forever.
                       webkit_download_cancel(download);
                     }
                     g_object_unref(download);
                   });
  // TRUE tells WebKit that the destination will be set later.
  return TRUE;
}

void on_download_finished(WebKitDownload* download, gpointer) {
  // "finished" also follows a failed or cancelled download, which may have no destination yet.
  const char* destination = webkit_download_get_destination(download);
  std::error_code ignored;
  if (destination) fs::permissions(destination, user_file_permissions(), ignored);
}

void on_download_started(WebKitNetworkSession*, WebKitDownload* download, gpointer data) {
  g_signal_connect(download, "decide-destination", G_CALLBACK(on_decide_destination), data);
  g_signal_connect(download, "finished", G_CALLBACK(on_download_finished), nullptr);
}

}  // namespace

std::filesystem::path default_save_folder() {
  std::error_code error;
  const char* documents = g_get_user_special_dir(G_USER_DIRECTORY_DOCUMENTS);
  // The configured folder may have been deleted, so it must exist to be used. The error code
  // overload makes a failed check fall back to the home folder instead of throwing.
  if (documents != nullptr && std::filesystem::is_directory(documents, error)) return documents;
  return g_get_home_dir();
}

void choose_save_path(GtkWindow* parent, const std::string& suggested_name,
                      [[maybe_unused]] const std::string& test_answers,
                      std::function<void(SaveChoice)> done) {
#if SAGEWELL_SHELL_AUTOMATION
  if (!test_answers.empty()) {
    // The file is read now and only the delivery waits, so a later change to it affects the next
    // question, not this one.
    const SaveChoice choice = test_answer(test_answers, suggested_name);
    // Answer from the main loop, as the real dialog does.
    auto* pending = new std::function<void()>([done = std::move(done), choice] { done(choice); });
    g_idle_add(
        [](gpointer data) -> gboolean {
          std::unique_ptr<std::function<void()>> run(static_cast<std::function<void()>*>(data));
          (*run)();
          return G_SOURCE_REMOVE;
        },
        pending);
    return;
  }
#endif
#if GTK_CHECK_VERSION(4, 10, 0)
  GtkFileDialog* dialog = gtk_file_dialog_new();
  gtk_file_dialog_set_title(dialog, "Save report");
  gtk_file_dialog_set_modal(dialog, TRUE);
  GFile* folder = g_file_new_for_path(default_save_folder().c_str());
  gtk_file_dialog_set_initial_folder(dialog, folder);
  g_object_unref(folder);
  gtk_file_dialog_set_initial_name(dialog, suggested_name.c_str());
  // on_save_chosen takes over the allocated callback. The running save holds its own reference to
  // the dialog, so ours can be dropped right after.
  gtk_file_dialog_save(dialog, parent, nullptr, on_save_chosen, new SaveDone(std::move(done)));
  g_object_unref(dialog);
#else
  // GTK before 4.10: the native chooser, which asks before replacing a file.
  GtkFileChooserNative* dialog = gtk_file_chooser_native_new(
      "Save report", parent, GTK_FILE_CHOOSER_ACTION_SAVE, "_Save", "_Cancel");
  gtk_native_dialog_set_modal(GTK_NATIVE_DIALOG(dialog), TRUE);
  GFile* folder = g_file_new_for_path(default_save_folder().c_str());
  gtk_file_chooser_set_current_folder(GTK_FILE_CHOOSER(dialog), folder, nullptr);
  g_object_unref(folder);
  gtk_file_chooser_set_current_name(GTK_FILE_CHOOSER(dialog), suggested_name.c_str());
  // The native chooser belongs to its creator, not to GTK's window list, so it is released in
  // on_save_response and must not be released here.
  g_signal_connect(dialog, "response", G_CALLBACK(on_save_response), new SaveDone(std::move(done)));
  gtk_native_dialog_show(GTK_NATIVE_DIALOG(dialog));
#endif
}

// The file must not be empty, since print_html takes an empty path as a request for the print
// dialog.
void print_html_to_pdf(WebKitWebContext* context, std::string html, std::filesystem::path file,
                       commands::PrintDone done) {
  print_html(context, std::move(html), std::move(file), nullptr, std::move(done));
}

void print_html_with_dialog(WebKitWebContext* context, GtkWindow* parent, std::string html,
                            commands::PrintDone done) {
  print_html(context, std::move(html), {}, parent, std::move(done));
}

void ask_download_destinations(WebKitNetworkSession* session,
                               std::function<GtkWindow*()> parent, std::string test_answers) {
  constexpr const char* kKey = "sagewell-download-ask";
  // A second handler would put the same question twice for one download, so the first parent and
  // answers file stay in use.
  if (g_object_get_data(G_OBJECT(session), kKey)) return;  // one question per download
  auto* ask = new DownloadAsk{std::move(parent), std::move(test_answers)};
  // The session deletes the data when it goes away, so the signal handler's plain pointer lasts as
  // long as the session that emits it.
  g_object_set_data_full(G_OBJECT(session), kKey, ask,
                         [](gpointer data) { delete static_cast<DownloadAsk*>(data); });
  g_signal_connect(session, "download-started", G_CALLBACK(on_download_started), ask);
}

}  // namespace sagewell::platform::gtk
