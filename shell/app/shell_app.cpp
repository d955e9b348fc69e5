#include "app/shell_app.h"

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
#include "commands/report_commands.h"

namespace sagewell::app {
namespace {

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
  const std::string run_key = bridge::make_run_key();

  bridge::ResourceTable resources;
  bridge::CommandRegistry registry;
  platform::Host* host_for_commands = nullptr;
  commands::register_app_metadata_commands(registry, kVersion);
  commands::register_resource_commands(registry, resources);
  commands::register_process_commands(
      registry, {.start_new_copy = platform::start_new_copy,
                 .end_run = [&host_for_commands](int status) {
                   if (host_for_commands) host_for_commands->end_run(status);
                 }});
  commands::register_program_commands(registry, kVersion, platform::executable_path);

  std::optional<AppContext> context;
  run_on_startup_thread([&] { context.emplace(build_context(run_key)); });

  const bridge::Bridge bridge(run_key, std::string(kInternalOrigin), kGrantTable, registry);
  auto host = platform::make_host(options);
  host_for_commands = host.get();
  commands::register_report_commands(registry, host->report_output(kMainWindow.label));
  host->open_window(kMainWindow,
                    {.serve = [&](std::string_view path) { return context->asset_server.serve(path); },
                     .on_message =
                         [&](const bridge::Caller& caller, std::string_view message,
                             bridge::Respond respond) { bridge.handle(caller, message, respond); },
                     .page_script = context->page_script,
                     .carrier_script = context->carrier_script});
  return host->run();
}

}  // namespace sagewell::app
