#include "app/shell_app.h"

#include <cstdlib>
#include <memory>
#include <string>

#include "app/config.h"
#include "app/grant_table.h"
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

}  // namespace

int run_shell(const platform::HostOptions& options) {
  // Read while the program file is still the one that started: an update
  // replaces it, and restart must start the installed path again.
  (void)platform::executable_path();
  auto host = platform::make_host(options);
  updater::BackgroundRuntime update_runtime;  // stopped and joined before the host goes

  const std::string run_key = bridge::make_run_key();
  const std::string page_script = bridge::page_bridge_script(run_key);
  assets::ContentSecurityPolicy policy(kContentSecurityPolicy);
  policy.add_source("script-src", assets::sha256_source(page_script));
  const assets::AssetServer asset_server(assets::embedded_assets(), policy);

  bridge::ResourceTable resources;
  bridge::CommandRegistry registry;
  commands::register_app_metadata_commands(registry, kRunningVersion);
  commands::register_resource_commands(registry, resources);
  commands::register_process_commands(
      registry, {.start_new_copy = platform::start_new_copy,
                 .end_run = [&host](int status) { host->end_run(status); }});
  const std::string packaging = updater::packaging_kind();
  const auto not_installable = updater::not_installable_reason(packaging);
  commands::register_program_commands(registry, kRunningVersion, platform::executable_path,
                                      not_installable);
  const auto post = [&host](std::function<void()> task) { host->post_to_main(std::move(task)); };
  commands::register_updater_commands(
      registry,
      {.settings = updater::updater_settings(
           kRunningVersion, packaging,
           {.endpoint = SAGEWELL_UPDATE_ENDPOINT,
            .public_key = SAGEWELL_UPDATE_PUBLIC_KEY,
            .honour_test_overrides = SAGEWELL_SHELL_AUTOMATION != 0},
           [](const char* name) { return std::getenv(name); }),
       .resources = &resources,
       .runtime = &update_runtime,
       .post_to_main = post,
       .open_channel =
           [&host, post](std::uint32_t id) {
             return std::make_shared<bridge::Channel>(
                 id, post, [&host](std::uint32_t callback, const nlohmann::json& frame) {
                   host->run_in_page(kMainWindow.label, bridge::callback_script(callback, frame));
                 });
           },
       .not_installable = not_installable,
       .launch_installer = updater::launch_installer,
       .end_run = [&host](int status) { host->end_run(status); }});
  const bridge::Bridge bridge(run_key, std::string(kInternalOrigin), kGrantTable, registry);

  host->open_window(kMainWindow,
                    {.serve = [&](std::string_view path) { return asset_server.serve(path); },
                     .on_message =
                         [&](const bridge::Caller& caller, std::string_view message,
                             bridge::Respond respond) { bridge.handle(caller, message, respond); },
                     .page_script = page_script});
  return host->run();
}

}  // namespace sagewell::app
