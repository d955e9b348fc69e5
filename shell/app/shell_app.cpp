#include "app/shell_app.h"

#include <cstdlib>
#include <memory>
#include <optional>
#include <string>

#include "app/config.h"
#include "app/grant_table.h"
#include "app/startup_thread.h"
#include "assets/asset_server.h"
#include "bridge/bridge.h"
#include "bridge/page_script.h"
#include "bridge/resources.h"
#include "bridge/run_key.h"
#include "commands/builtin_commands.h"
#include "commands/program_commands.h"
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

// What the window is built from: the bridge scripts carrying this run's key
// and the asset server with the policy that admits those scripts.
struct AppContext {
  std::string page_script;
  std::string carrier_script;
  assets::AssetServer asset_server;
};

AppContext build_context(const std::string& run_key) {
  std::string page_script = bridge::page_bridge_script();
  std::string carrier_script = bridge::carrier_script(run_key);
  assets::ContentSecurityPolicy policy(kContentSecurityPolicy);
  policy.add_source("script-src", assets::sha256_source(page_script));
  policy.add_source("script-src", assets::sha256_source(carrier_script));
  return {std::move(page_script), std::move(carrier_script),
          assets::AssetServer(assets::embedded_assets(), std::move(policy))};
}

}  // namespace

int run_shell(const platform::HostOptions& options) {
  // Read while the program file is still the one that started: an update
  // replaces it, and restart must start the installed path again.
  (void)platform::executable_path();
  const std::string run_key = bridge::make_run_key();

  bridge::ResourceTable resources;
  bridge::CommandRegistry registry;
  platform::Host* host_for_commands = nullptr;
  auto update_runtime = std::make_unique<updater::BackgroundRuntime>();
  commands::register_app_metadata_commands(registry, kRunningVersion);
  commands::register_resource_commands(registry, resources);
  commands::register_process_commands(
      registry, {.start_new_copy = platform::start_new_copy,
                 .end_run = [&host_for_commands](int status) {
                   if (host_for_commands) host_for_commands->end_run(status);
                 }});
  const std::string packaging = updater::packaging_kind();
  const auto not_installable = updater::not_installable_reason(packaging);
  commands::register_program_commands(registry, kRunningVersion, platform::executable_path,
                                      not_installable);
  const auto post = [&host_for_commands](std::function<void()> task) {
    if (host_for_commands) host_for_commands->post_to_main(std::move(task));
  };
  commands::register_updater_commands(
      registry,
      {.settings = updater::updater_settings(
           kRunningVersion, packaging,
           {.endpoint = SAGEWELL_UPDATE_ENDPOINT,
            .public_key = SAGEWELL_UPDATE_PUBLIC_KEY,
            .honour_test_overrides = SAGEWELL_SHELL_AUTOMATION != 0},
           [](const char* name) { return std::getenv(name); }),
       .resources = &resources,
       .runtime = update_runtime.get(),
       .post_to_main = post,
       .open_channel =
           [&host_for_commands, post](std::uint32_t id) {
             return std::make_shared<bridge::Channel>(
                 id, post,
                 [&host_for_commands](std::uint32_t callback, const nlohmann::json& frame) {
                   if (host_for_commands) {
                     host_for_commands->run_in_page(kMainWindow.label,
                                                    bridge::callback_script(callback, frame));
                   }
                 });
           },
       .not_installable = not_installable,
       .launch_installer = updater::launch_installer,
       .end_run = [&host_for_commands](int status) {
         if (host_for_commands) host_for_commands->end_run(status);
       }});

  std::optional<AppContext> context;
  run_on_startup_thread([&] { context.emplace(build_context(run_key)); });

  const bridge::Bridge bridge(run_key, std::string(kInternalOrigin), kGrantTable, registry);
  auto host = platform::make_host(options);
  host_for_commands = host.get();
  host->open_window(kMainWindow,
                    {.serve = [&](std::string_view path) { return context->asset_server.serve(path); },
                     .on_message =
                         [&](const bridge::Caller& caller, std::string_view message,
                             bridge::Respond respond) { bridge.handle(caller, message, respond); },
                     .page_script = context->page_script,
                     .carrier_script = context->carrier_script});
  const int status = host->run();
  update_runtime.reset();  // the worker stops before the host goes
  return status;
}

}  // namespace sagewell::app
