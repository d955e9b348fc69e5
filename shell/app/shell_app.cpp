#include "app/shell_app.h"

#include <cstdlib>
#include <string>

#include "app/config.h"
#include "app/grant_table.h"
#include "app/start_settings.h"
#include "assets/asset_server.h"
#include "bridge/bridge.h"
#include "bridge/page_script.h"
#include "bridge/resources.h"
#include "bridge/run_key.h"
#include "commands/builtin_commands.h"
#include "commands/program_commands.h"

namespace sagewell::app {

int run_shell(const platform::HostOptions& options) {
  auto host = platform::make_host(options);

  const std::string run_key = bridge::make_run_key();
  const std::string page_script =
      bridge::page_bridge_script(run_key) +
      start_settings_script(server_url_setting(std::getenv(kServerUrlVariable.data())));
  assets::ContentSecurityPolicy policy(kContentSecurityPolicy);
  policy.add_source("script-src", assets::sha256_source(page_script));
  const assets::AssetServer asset_server(assets::embedded_assets(), policy);

  bridge::ResourceTable resources;
  bridge::CommandRegistry registry;
  commands::register_app_metadata_commands(registry, kVersion);
  commands::register_resource_commands(registry, resources);
  commands::register_process_commands(
      registry, {.start_new_copy = platform::start_new_copy,
                 .end_run = [&host](int status) { host->end_run(status); }});
  commands::register_program_commands(registry, kVersion, platform::executable_path);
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
