// Linux host: GTK 4 window, WebKitGTK 6.0 web view, the internal origin as a
// custom URI scheme, the bridge as a script message handler with replies.
#include <glib-unix.h>
#include <glib/gstdio.h>
#include <gtk/gtk.h>
#include <webkit/webkit.h>

#include <csignal>
#include <cstdio>

#include <map>
#include <memory>
#include <string>
#include <utility>
#include <variant>

#include "app/config.h"
#include "app/navigation_policy.h"
#include "app/startup_trace.h"
#include "app/window_icon.h"
#include "bridge/bridge.h"
#include "bridge/origin.h"
#include "bridge/page_script.h"
#include "platform/host.h"
#include "platform/owner_only.h"
#include "platform/gtk/input_order.h"
#include "platform/gtk/report_output.h"
#include "platform/gtk/caret_blink.h"
#include "platform/gtk/script_dialogs.h"
#include "platform/gtk/tiled_frame.h"

namespace sagewell::platform {
namespace {

struct WindowState;

class GtkHost final : public Host {
 public:
  explicit GtkHost(const HostOptions& options);
  ~GtkHost() override;

  void open_window(const app::WindowConfig& window, WindowHooks hooks) override;
  void run_in_page(std::string_view label, std::string script) override;
  void post_to_main(std::function<void()> task) override;
  int run() override;
  void end_run(int status) override;
  commands::ReportOutput report_output(std::string_view label) override;

  WindowState* window_for(WebKitWebView* view);
  void window_destroyed(WindowState* state);
  WebKitWebView* automation_view();
  GtkWindow* window_named(std::string_view label);

 private:
  void apply_window_style(const app::WindowConfig& window);

  HostOptions options_;
  bool automation_ = false;
  GMainLoop* loop_ = nullptr;
  WebKitWebContext* context_ = nullptr;
  WebKitNetworkSession* session_ = nullptr;
  std::map<std::string, std::unique_ptr<WindowState>, std::less<>> windows_;
  bool automation_view_taken_ = false;
  bool software_rendering_ = false;
  std::string cache_folder_;
  int status_ = 0;
};

struct WindowState {
  GtkHost* host = nullptr;
  std::string label;
  WindowHooks hooks;
  GtkWindow* window = nullptr;
  WebKitWebView* view = nullptr;
  // The document the view shows, updated when a navigation commits.
  std::string committed_uri;
};

// The answer to one script message; the page's promise settles when it is sent
// and, if a command never answers, is rejected when the last copy goes away.
class PendingReply {
 public:
  PendingReply(WebKitScriptMessageReply* reply, JSCContext* context)
      : reply_(webkit_script_message_reply_ref(reply)),
        context_(JSC_CONTEXT(g_object_ref(context))) {}
  ~PendingReply() {
    if (!answered_) {
      webkit_script_message_reply_return_error_message(reply_, "the shell dropped the call");
    }
    webkit_script_message_reply_unref(reply_);
    g_object_unref(context_);
  }
  PendingReply(const PendingReply&) = delete;
  PendingReply& operator=(const PendingReply&) = delete;

  void answer(const bridge::CommandOutcome& outcome) {
    if (answered_) return;
    answered_ = true;
    const std::string body = bridge::reply_body(outcome).dump(
        -1, ' ', /*ensure_ascii=*/true, nlohmann::json::error_handler_t::replace);
    JSCValue* value = jsc_value_new_string(context_, body.c_str());
    webkit_script_message_reply_return_value(reply_, value);
    g_object_unref(value);
  }

 private:
  WebKitScriptMessageReply* reply_;
  JSCContext* context_;
  bool answered_ = false;
};

std::string to_std(const char* text) { return text ? text : ""; }

void finish_with_error(WebKitURISchemeRequest* request, const std::string& message) {
  GError* error = g_error_new_literal(G_IO_ERROR, G_IO_ERROR_NOT_FOUND, message.c_str());
  webkit_uri_scheme_request_finish_error(request, error);
  g_error_free(error);
}

void on_scheme_request(WebKitURISchemeRequest* request, gpointer data) {
  auto* host = static_cast<GtkHost*>(data);
  const std::string uri = to_std(webkit_uri_scheme_request_get_uri(request));
  const std::string path = to_std(webkit_uri_scheme_request_get_path(request));
  WindowState* state = host->window_for(webkit_uri_scheme_request_get_web_view(request));
  if (!state || bridge::origin_of(uri) != app::kInternalOrigin) {
    return finish_with_error(request, "asset not found: " + path);
  }
  auto result = state->hooks.serve(path);
  if (const auto* failure = std::get_if<assets::AssetFailure>(&result)) {
    return finish_with_error(request, failure->message);
  }
  auto& asset = std::get<assets::AssetResponse>(result);
  const auto size = static_cast<gint64>(asset.body.size());
  auto* body = new std::string(std::move(asset.body));
  GBytes* bytes = g_bytes_new_with_free_func(
      body->data(), body->size(), [](gpointer p) { delete static_cast<std::string*>(p); }, body);
  GInputStream* stream = g_memory_input_stream_new_from_bytes(bytes);
  WebKitURISchemeResponse* response = webkit_uri_scheme_response_new(stream, size);
  webkit_uri_scheme_response_set_content_type(response, asset.content_type.c_str());
  webkit_uri_scheme_response_set_status(response, 200, "OK");
  // Headers as well, so that fetch() in the page sees the type too.
  SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  soup_message_headers_append(headers, "Content-Type", asset.content_type.c_str());
  if (!asset.policy.empty()) {
    soup_message_headers_append(headers, "Content-Security-Policy", asset.policy.c_str());
  }
  if (!asset.cache_control.empty()) {
    soup_message_headers_append(headers, "Cache-Control", asset.cache_control.c_str());
  }
  webkit_uri_scheme_response_set_http_headers(response, headers);  // takes ownership
  webkit_uri_scheme_request_finish_with_response(request, response);
  g_object_unref(response);
  g_object_unref(stream);
  g_bytes_unref(bytes);
}

gboolean on_script_message(WebKitUserContentManager*, JSCValue* value,
                           WebKitScriptMessageReply* reply, gpointer data) {
  auto* state = static_cast<WindowState*>(data);
  auto pending = std::make_shared<PendingReply>(reply, jsc_value_get_context(value));
  std::string message;
  if (jsc_value_is_string(value)) {
    char* text = jsc_value_to_string(value);
    message = to_std(text);
    g_free(text);
  }
  // The document address comes from the view, never from the message: a
  // message that arrives once the view has moved on is judged by the new one.
  const bridge::Caller caller{state->label, state->committed_uri};
  state->hooks.on_message(caller, message,
                          [pending](bridge::CommandOutcome outcome) { pending->answer(outcome); });
  return TRUE;
}

gboolean on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision,
                          WebKitPolicyDecisionType type, gpointer) {
  if (type != WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION &&
      type != WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION) {
    return FALSE;  // responses: the engine's default
  }
  auto* action = webkit_navigation_policy_decision_get_navigation_action(
      WEBKIT_NAVIGATION_POLICY_DECISION(decision));
  const std::string uri =
      to_std(webkit_uri_request_get_uri(webkit_navigation_action_get_request(action)));
  const auto kind = type == WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION
                        ? app::NavigationKind::kNewWindow
                        : app::NavigationKind::kInView;
  switch (app::decide_navigation(uri, kind)) {
    case app::NavigationDecision::kAllow:
      webkit_policy_decision_use(decision);
      break;
    case app::NavigationDecision::kOpenExternally:
      webkit_policy_decision_ignore(decision);
      open_in_system_browser(uri);
      break;
    case app::NavigationDecision::kBlock:
      webkit_policy_decision_ignore(decision);
      break;
  }
  return TRUE;
}

// New windows never get a web view; web addresses go to the system browser.
GtkWidget* on_create(WebKitWebView*, WebKitNavigationAction* action, gpointer) {
  const std::string uri =
      to_std(webkit_uri_request_get_uri(webkit_navigation_action_get_request(action)));
  if (app::decide_navigation(uri, app::NavigationKind::kNewWindow) ==
      app::NavigationDecision::kOpenExternally) {
    open_in_system_browser(uri);
  }
  return nullptr;
}

gboolean on_permission_request(WebKitWebView*, WebKitPermissionRequest* request, gpointer) {
  webkit_permission_request_deny(request);
  return TRUE;
}

gboolean on_query_permission_state(WebKitWebView*, WebKitPermissionStateQuery* query, gpointer) {
  webkit_permission_state_query_finish(query, WEBKIT_PERMISSION_STATE_DENIED);
  return TRUE;
}

void on_load_changed(WebKitWebView* view, WebKitLoadEvent event, gpointer data) {
  if (event == WEBKIT_LOAD_FINISHED) app::trace_startup("load-finished");
  if (event == WEBKIT_LOAD_COMMITTED) {
    static_cast<WindowState*>(data)->committed_uri = to_std(webkit_web_view_get_uri(view));
  }
}

void on_view_close(WebKitWebView*, gpointer data) {
  auto* state = static_cast<WindowState*>(data);
  if (state->window) gtk_window_destroy(state->window);
}

void on_window_destroy(GtkWidget*, gpointer data) {
  auto* state = static_cast<WindowState*>(data);
  state->host->window_destroyed(state);
}

#if SAGEWELL_SHELL_AUTOMATION
// Test builds: runs the test script once the first document has loaded and
// prints its JSON result as one line on standard output.
void on_test_script_done(GObject* view, GAsyncResult* result, gpointer) {
  GError* error = nullptr;
  JSCValue* value = webkit_web_view_evaluate_javascript_finish(WEBKIT_WEB_VIEW(view), result, &error);
  std::string line = "SAGEWELL_TEST_RESULT ";
  if (value) {
    char* json = jsc_value_to_json(value, 0);
    line += json ? json : "undefined";
    g_free(json);
    g_object_unref(value);
  } else {
    line += std::string("error ") + (error ? error->message : "");
    if (error) g_error_free(error);
  }
  std::printf("%s\n", line.c_str());
  std::fflush(stdout);
}

void on_load_changed_for_test(WebKitWebView* view, WebKitLoadEvent event, gpointer data) {
  if (event != WEBKIT_LOAD_FINISHED) return;
  g_signal_handlers_disconnect_by_func(view, reinterpret_cast<gpointer>(on_load_changed_for_test),
                                       data);
  const auto* script = static_cast<const std::string*>(data);
  webkit_web_view_evaluate_javascript(view, script->c_str(), static_cast<gssize>(script->size()),
                                      nullptr, nullptr, nullptr, on_test_script_done, nullptr);
}

WebKitWebView* on_automation_create_web_view(WebKitAutomationSession*, gpointer data) {
  return static_cast<GtkHost*>(data)->automation_view();
}

void on_automation_started(WebKitWebContext*, WebKitAutomationSession* session, gpointer data) {
  WebKitApplicationInfo* info = webkit_application_info_new();
  webkit_application_info_set_name(info, std::string(app::kProductName).c_str());
  webkit_application_info_set_version(info, app::kSemanticVersion.major,
                                      app::kSemanticVersion.minor, app::kSemanticVersion.patch);
  webkit_automation_session_set_application_info(session, info);
  webkit_application_info_unref(info);
  g_signal_connect(session, "create-web-view", G_CALLBACK(on_automation_create_web_view), data);
}
#endif

// The program's folder under `base`, owner-only: an earlier version may have
// left it, or what the web engine wrote into it, readable by others.
std::string ensure_folder(const char* base, std::string_view identifier) {
  gchar* path = g_build_filename(base, std::string(identifier).c_str(), nullptr);
  std::string folder = path;
  g_free(path);
  if (g_mkdir_with_parents(folder.c_str(), 0700) != 0) {
    throw StartupError("cannot create the folder " + folder);
  }
  restrict_to_owner(folder);
  return folder;
}

// The icon theme names the window's icon after the application identifier.
// Where no installed theme has it (a build run in place), the built-in 16 x 16
// icon is written once to the cache folder and that folder joins the theme.
void provide_window_icon(std::string_view identifier, const std::string& cache_folder) {
  GtkIconTheme* theme = gtk_icon_theme_get_for_display(gdk_display_get_default());
  const std::string name(identifier);
  if (gtk_icon_theme_has_icon(theme, name.c_str())) return;
  const std::string root = cache_folder + "/icons";
  const std::string folder = root + "/hicolor/16x16/apps";
  const std::string file = folder + "/" + name + ".png";
  if (!g_file_test(file.c_str(), G_FILE_TEST_EXISTS) &&
      g_mkdir_with_parents(folder.c_str(), 0700) == 0) {
    GBytes* pixels = g_bytes_new_static(app::kWindowIconRgba.data(), app::kWindowIconRgba.size());
    GdkTexture* texture =
        gdk_memory_texture_new(app::kWindowIconSize, app::kWindowIconSize,
                               GDK_MEMORY_R8G8B8A8, pixels, app::kWindowIconSize * 4);
    const std::string partial = file + ".partial";
    if (gdk_texture_save_to_png(texture, partial.c_str())) {
      g_chmod(partial.c_str(), 0600);
      g_rename(partial.c_str(), file.c_str());
    }
    g_object_unref(texture);
    g_bytes_unref(pixels);
  }
  gtk_icon_theme_add_search_path(theme, root.c_str());
}

// A device path that names no device: given it, the engine looks for none.
constexpr const char* kNoRenderDevice = "/dev/dri/no-render-node";

// A machine without a GPU render node draws everything on the CPU. There the
// GL paths of GTK and of the web engine only add a software GL stack (shader
// compilation, extra copies) in front of the same CPU work: both draw with
// their plain software renderers instead, which paints far sooner. GTK then
// also skips creating a GL context while it opens the display, and the web
// engine hands its frames over in shared memory rather than as GL buffers.
// The engine is also told that there is no render device: otherwise its first
// load opens a GL display in this process (loading the software GL stack, a
// few hundred milliseconds on the way to the first paint) only to look for one.
// Settings the user made through these variables are kept.
bool only_software_rendering() {
  GDir* folder = g_dir_open("/dev/dri", 0, nullptr);
  if (!folder) return true;
  bool render_node = false;
  while (const char* name = g_dir_read_name(folder)) {
    render_node = render_node || g_str_has_prefix(name, "renderD");
  }
  g_dir_close(folder);
  return !render_node;
}

GtkHost::GtkHost(const HostOptions& options) : options_(options) {
  // Before the web engine's processes start: its storage, cache and the
  // shell's own files are for the user alone.
  create_owner_only_from_now_on();
  software_rendering_ = only_software_rendering();
  if (software_rendering_) {
    g_setenv("GSK_RENDERER", "cairo", /*overwrite=*/FALSE);
    g_setenv("GDK_DEBUG", "gl-disable", /*overwrite=*/FALSE);
    g_setenv("WEBKIT_DISABLE_DMABUF_RENDERER", "1", /*overwrite=*/FALSE);
    g_setenv("WEBKIT_WEB_RENDER_DEVICE_FILE", kNoRenderDevice, /*overwrite=*/FALSE);
  }
#if SAGEWELL_SHELL_AUTOMATION
  automation_ = options.automation;
#endif
  g_set_prgname(std::string(options.program_name).c_str());
  g_set_application_name(std::string(options.display_name).c_str());
  if (!gtk_init_check()) throw StartupError("cannot open a display for the window");
  if (software_rendering_) {
    // Overlay scrollbars fade out at the display's frame rate for seconds after
    // every pointer movement; drawn on the CPU, each of those frames is a whole
    // new picture for both processes. Classic scrollbars stay still.
    g_object_set(gtk_settings_get_default(), "gtk-overlay-scrolling", FALSE, nullptr);
  }
  const std::string data = ensure_folder(g_get_user_data_dir(), options.identifier);
  cache_folder_ = ensure_folder(g_get_user_cache_dir(), options.identifier);
  session_ = webkit_network_session_new(data.c_str(), cache_folder_.c_str());
  context_ = webkit_web_context_new();
  // One single-page document from memory: no back/forward pages or large
  // resource caches to keep, which keeps the web process small.
  webkit_web_context_set_cache_model(context_, WEBKIT_CACHE_MODEL_DOCUMENT_VIEWER);
  webkit_web_context_register_uri_scheme(context_, std::string(app::kInternalScheme).c_str(),
                                         on_scheme_request, this, nullptr);
  loop_ = g_main_loop_new(nullptr, FALSE);
  // A polite stop (logout, kill) ends the run like closing the window, so the
  // web engine can write its storage to disk.
  for (const int signal : {SIGTERM, SIGINT, SIGHUP}) {
    g_unix_signal_add(
        signal,
        [](gpointer host) -> gboolean {
          static_cast<GtkHost*>(host)->end_run(0);
          return G_SOURCE_CONTINUE;
        },
        this);
  }
}

GtkHost::~GtkHost() {
  for (auto& [label, state] : windows_) {
    if (state->window) {
      g_signal_handlers_disconnect_by_data(state->window, state.get());
      gtk_window_destroy(state->window);
    }
  }
  windows_.clear();
  if (context_) g_object_unref(context_);
  if (session_) g_object_unref(session_);
  if (loop_) g_main_loop_unref(loop_);
}

void GtkHost::apply_window_style(const app::WindowConfig& window) {
  char css[96];
  g_snprintf(css, sizeof css, "window { background-color: #%02x%02x%02x; }",
             window.background.red, window.background.green, window.background.blue);
  GtkCssProvider* provider = gtk_css_provider_new();
  gtk_css_provider_load_from_data(provider, css, -1);
  gtk_style_context_add_provider_for_display(gdk_display_get_default(),
                                             GTK_STYLE_PROVIDER(provider),
                                             GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
  g_object_unref(provider);
}

void GtkHost::open_window(const app::WindowConfig& window, WindowHooks hooks) {
  auto state = std::make_unique<WindowState>();
  state->host = this;
  state->label = std::string(window.label);
  state->hooks = std::move(hooks);

  WebKitUserContentManager* content = webkit_user_content_manager_new();
  const std::string allowed = std::string(app::kInternalOrigin) + "/*";
  const char* allow_list[] = {allowed.c_str(), nullptr};
  const std::string world(bridge::kCarrierWorldName);
  const auto inject = [&](const std::string& source, const char* world_name) {
    WebKitUserScript* script =
        world_name ? webkit_user_script_new_for_world(
                         source.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                         WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, world_name, allow_list,
                         nullptr)
                   : webkit_user_script_new(source.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                            WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START,
                                            allow_list, nullptr);
    webkit_user_content_manager_add_script(content, script);
    webkit_user_script_unref(script);
  };
#if SAGEWELL_SHELL_AUTOMATION
  if (!options_.test_prelude.empty()) inject(options_.test_prelude, nullptr);
#endif
  inject(state->hooks.carrier_script, world.c_str());
  inject(state->hooks.page_script, nullptr);
  // The handler exists only in the carrier's world: page code, and frames
  // other than the top one, never see it.
  const std::string handler(bridge::kMessageHandlerName);
  webkit_user_content_manager_register_script_message_handler_with_reply(content, handler.c_str(),
                                                                          world.c_str());
  g_signal_connect(content, ("script-message-with-reply-received::" + handler).c_str(),
                   G_CALLBACK(on_script_message), state.get());

  WebKitSettings* settings = webkit_settings_new();
  webkit_settings_set_enable_developer_extras(settings, options_.developer_tools);
  webkit_settings_set_javascript_can_open_windows_automatically(settings, FALSE);
  if (software_rendering_) {
    webkit_settings_set_hardware_acceleration_policy(settings,
                                                     WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
  }

  state->view = WEBKIT_WEB_VIEW(g_object_new(
      WEBKIT_TYPE_WEB_VIEW, "web-context", context_, "network-session", session_,
      "user-content-manager", content, "settings", settings, "is-controlled-by-automation",
      automation_ ? TRUE : FALSE, nullptr));
  g_object_unref(settings);
  g_object_unref(content);
#if SAGEWELL_SHELL_AUTOMATION
  // Allowed only once the view exists: a context that allows automation
  // before its first view gives that view storage that is never written to disk.
  if (automation_ && !webkit_web_context_is_automation_allowed(context_)) {
    webkit_web_context_set_automation_allowed(context_, TRUE);
    g_signal_connect(context_, "automation-started", G_CALLBACK(on_automation_started), this);
  }
#endif

  const GdkRGBA background{window.background.red / 255.0f, window.background.green / 255.0f,
                           window.background.blue / 255.0f, 1.0f};
  webkit_web_view_set_background_color(state->view, &background);
  g_signal_connect(state->view, "decide-policy", G_CALLBACK(on_decide_policy), state.get());
  g_signal_connect(state->view, "create", G_CALLBACK(on_create), state.get());
  g_signal_connect(state->view, "permission-request", G_CALLBACK(on_permission_request), nullptr);
  g_signal_connect(state->view, "query-permission-state", G_CALLBACK(on_query_permission_state),
                   nullptr);
  g_signal_connect(state->view, "close", G_CALLBACK(on_view_close), state.get());
  g_signal_connect(state->view, "load-changed", G_CALLBACK(on_load_changed), state.get());
#if SAGEWELL_SHELL_AUTOMATION
  if (!options_.test_script.empty() && windows_.empty()) {
    g_signal_connect(state->view, "load-changed", G_CALLBACK(on_load_changed_for_test),
                     &options_.test_script);
  }
#endif

  // The load starts before the window is built: it starts the web process,
  // whose start-up is the longest step on the way to the first paint, and the
  // window is built while that process starts. Requests are answered from the
  // main loop, by when the window is registered.
  const std::string uri = std::string(app::kInternalOrigin) + std::string(window.document);
  webkit_web_view_load_uri(state->view, uri.c_str());

  // Downloads are hooked on the session the view really uses: a view driven
  // by automation runs on the engine's default session instead of ours.
  const std::string label = state->label;
  gtk::ask_download_destinations(
      webkit_web_view_get_network_session(state->view),
      [this, label] { return window_named(label); }, options_.test_save_answers);

  apply_window_style(window);
  provide_window_icon(options_.identifier, cache_folder_);
  state->window = GTK_WINDOW(gtk_window_new());
  gtk_window_set_title(state->window, std::string(window.title).c_str());
  gtk_window_set_default_size(state->window, window.width, window.height);
  gtk_widget_set_size_request(GTK_WIDGET(state->view), window.min_width, window.min_height);
  gtk_window_set_resizable(state->window, window.resizable);
  gtk_window_set_decorated(state->window, window.decorated);
  gtk_window_set_icon_name(state->window, std::string(options_.identifier).c_str());
  if (window.maximized) gtk_window_maximize(state->window);
  if (window.fullscreen) gtk_window_fullscreen(state->window);
  // Drawn on the CPU, the view is shown through tiles so that a change
  // repaints only the tiles it touched, not the whole window.
  GtkWidget* shown = GTK_WIDGET(state->view);
  if (software_rendering_) shown = gtk::tiled_frame_new(shown);
  gtk_window_set_child(state->window, shown);
  gtk::keep_clicks_behind_keys(state->window, state->view,
                               std::string(app::kInternalOrigin).c_str());
  if (software_rendering_) gtk::stop_caret_blink_when_idle(state->window, shown);
  gtk::show_script_dialogs_as_own(state->view, state->window, std::string(window.title).c_str());
  g_signal_connect(state->window, "destroy", G_CALLBACK(on_window_destroy), state.get());
  gtk_window_present(state->window);
  windows_.emplace(state->label, std::move(state));
}

WindowState* GtkHost::window_for(WebKitWebView* view) {
  for (auto& [label, state] : windows_) {
    if (state->view == view) return state.get();
  }
  return nullptr;
}

WebKitWebView* GtkHost::automation_view() {
  if (automation_view_taken_ || windows_.empty()) return nullptr;
  automation_view_taken_ = true;
  return windows_.begin()->second->view;
}

void GtkHost::window_destroyed(WindowState* state) {
  state->window = nullptr;
  state->view = nullptr;
  bool any_open = false;
  for (auto& [label, other] : windows_) any_open |= other->window != nullptr;
  if (!any_open) end_run(status_);
}

void GtkHost::run_in_page(std::string_view label, std::string script) {
  const auto it = windows_.find(label);
  if (it == windows_.end() || !it->second->view) return;
  webkit_web_view_evaluate_javascript(it->second->view, script.c_str(),
                                      static_cast<gssize>(script.size()), nullptr, nullptr,
                                      nullptr, nullptr, nullptr);
}

void GtkHost::post_to_main(std::function<void()> task) {
  auto* boxed = new std::function<void()>(std::move(task));
  g_main_context_invoke_full(
      nullptr, G_PRIORITY_DEFAULT,
      [](gpointer data) -> gboolean {
        (*static_cast<std::function<void()>*>(data))();
        return G_SOURCE_REMOVE;
      },
      boxed, [](gpointer data) { delete static_cast<std::function<void()>*>(data); });
}

GtkWindow* GtkHost::window_named(std::string_view label) {
  const auto it = windows_.find(label);
  return it == windows_.end() ? nullptr : it->second->window;
}

commands::ReportOutput GtkHost::report_output(std::string_view label) {
  const std::string window(label);
  return {
      .choose_save_path =
          [this, window](std::string name, std::function<void(commands::SaveChoice)> done) {
            gtk::choose_save_path(window_named(window), name, options_.test_save_answers,
                                  std::move(done));
          },
      .print_to_pdf =
          [this](std::string html, std::filesystem::path file, commands::PrintDone done) {
            gtk::print_html_to_pdf(context_, std::move(html), std::move(file), std::move(done));
          },
      .print_with_dialog =
          [this, window](std::string html, commands::PrintDone done) {
            gtk::print_html_with_dialog(context_, window_named(window), std::move(html),
                                        std::move(done));
          },
  };
}

int GtkHost::run() {
  g_main_loop_run(loop_);
  return status_;
}

void GtkHost::end_run(int status) {
  status_ = status;
  g_main_loop_quit(loop_);
}

}  // namespace

std::unique_ptr<Host> make_host(const HostOptions& options) {
  return std::make_unique<GtkHost>(options);
}

}  // namespace sagewell::platform
