#include "app/shell_app.h"

#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "app/config.h"
#include "app/grant_table.h"
#include "app/start_settings.h"
#include "app/startup_thread.h"
#include "app/startup_trace.h"
#include "assets/asset_server.h"
#include "bridge/bridge.h"
#include "bridge/page_script.h"
#include "bridge/resources.h"
#include "bridge/run_key.h"
#include "commands/builtin_commands.h"
#include "app/build_features.h"
#include "commands/program_commands.h"
#include "commands/report_commands.h"
#include "commands/session_token_commands.h"
#include "commands/updater_commands.h"
#include "updater/background_runtime.h"
#include "updater/build_settings.h"
#include "updater/installer_launch.h"
#include "updater/packaging.h"

namespace sagewell::app {
namespace {

// A test build can be made to report another version (the end-to-end update
// test builds a second copy this way); every other build runs kVersion.
#ifdef SAGEWELL_TEST_APP_VERSION
constexpr std::string_view kRunningVersion = SAGEWELL_TEST_APP_VERSION;
#else
constexpr std::string_view kRunningVersion = kVersion;
#endif

constexpr std::string_view on_off(bool on) { return on ? "on" : "off"; }

// Kept in the program file as one line for the release tool (see build_features.h).
constexpr BuildFeaturesMark kBuildFeatures = build_features_mark(
    {kBuildFeaturesPrefix, "version=", kRunningVersion, ";type=", SAGEWELL_BUILD_TYPE,
     ";automation=", on_off(SAGEWELL_SHELL_AUTOMATION != 0),
     ";devtools=", on_off(SAGEWELL_SHELL_DEVTOOLS != 0),
     ";updates=",
     on_off(!std::string_view(SAGEWELL_UPDATE_ENDPOINT).empty() &&
            !std::string_view(SAGEWELL_UPDATE_PUBLIC_KEY).empty())});

// What the window is built from: the bridge scripts carrying this run's key
// and the asset server with the policy that admits those scripts.
struct AppContext {
  std::string page_script;
  std::string carrier_script;
  assets::AssetServer asset_server;
};

AppContext build_context(const std::string& run_key) {
  // The start-up settings ride with the page script; the policy admits both by its hash.
  std::string page_script =
      bridge::page_bridge_script() +
      start_settings_script(server_url_setting(std::getenv(kServerUrlVariable.data())));
  std::string carrier_script = bridge::carrier_script(run_key);
  assets::ContentSecurityPolicy policy(kContentSecurityPolicy);
  policy.add_source("script-src", assets::sha256_source(page_script));
  policy.add_source("script-src", assets::sha256_source(carrier_script));
  return {std::move(page_script), std::move(carrier_script),
          assets::AssetServer(assets::embedded_assets(), std::move(policy))};
}

}  // namespace

std::string_view build_features() {
  return kBuildFeatures.view().substr(kBuildFeaturesPrefix.size());
}

int run_shell(const platform::HostOptions& options) {
  // Read while the program file is still the one that started: an update
  // replaces it, and restart must start the installed path again.
  (void)platform::executable_path();
  const std::string run_key = bridge::make_run_key();

  // The host is made once the start-up thread has built the context; commands
  // reach it through this pointer and run only after the window is open.
  std::unique_ptr<platform::Host> host;
  updater::BackgroundRuntime update_runtime;  // stopped and joined before the host goes
  bridge::ResourceTable resources;
  bridge::CommandRegistry registry;
  const auto end_run = [&host](int status) {
    if (host) host->end_run(status);
  };
  const auto post = [&host](std::function<void()> task) {
    if (host) host->post_to_main(std::move(task));
  };
  commands::register_app_metadata_commands(registry, kRunningVersion);
  commands::register_resource_commands(registry, resources);
  commands::register_process_commands(
      registry, {.start_new_copy = platform::start_new_copy, .end_run = end_run});
  const std::string packaging = updater::packaging_kind();
  auto update_settings = updater::updater_settings(
      kRunningVersion, packaging,
      {.endpoint = SAGEWELL_UPDATE_ENDPOINT,
       .public_key = SAGEWELL_UPDATE_PUBLIC_KEY,
       .honour_test_overrides = SAGEWELL_SHELL_AUTOMATION != 0},
      [](const char* name) { return std::getenv(name); });
  const auto not_installable = updater::updates_off_reason(update_settings, packaging);
  commands::register_program_commands(registry, kRunningVersion, platform::executable_path,
                                      not_installable);
  commands::register_updater_commands(
      registry,
      {.settings = std::move(update_settings),
       .resources = &resources,
       .runtime = &update_runtime,
       .post_to_main = post,
       .open_channel =
           [&host, post](std::uint32_t id) {
             return std::make_shared<bridge::Channel>(
                 id, post, [&host](std::uint32_t callback, const nlohmann::json& frame) {
                   if (host) host->run_in_page(kMainWindow.label, bridge::callback_script(callback, frame));
                 });
           },
       .not_installable = not_installable,
       .launch_installer = updater::launch_installer,
       .end_run = end_run});

  std::optional<AppContext> context;
  run_on_startup_thread([&] { context.emplace(build_context(run_key)); });
  trace_startup("context-built");

  const bridge::Bridge bridge(run_key, std::string(kInternalOrigin), kGrantTable, registry);
  host = platform::make_host(options);
  trace_startup("display-ready");
  commands::register_report_commands(registry, host->report_output(kMainWindow.label));
  commands::register_session_token_commands(registry,
                                             platform::system_keyring(kIdentifier, kProductName));
  host->open_window(kMainWindow,
                    {.serve =
                         [&](std::string_view path) {
                           trace_startup("request " + std::string(path));
                           auto served = context->asset_server.serve(path);
                           trace_startup("served " + std::string(path));
                           return served;
                         },
                     .on_message =
                         [&](const bridge::Caller& caller, std::string_view message,
                             bridge::Respond respond) { bridge.handle(caller, message, respond); },
                     .page_script = context->page_script,
                     .carrier_script = context->carrier_script});
  trace_startup("window-opened");
  return host->run();
}

}  // namespace sagewell::app
