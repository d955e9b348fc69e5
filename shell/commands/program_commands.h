// The program's own commands: app_install_info, app_bundle_version, ping.
#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string_view>

#include "bridge/command_registry.h"

namespace sagewell::commands {

using ExecutablePathQuery = std::function<std::optional<std::filesystem::path>()>;

void register_program_commands(bridge::CommandRegistry& registry, std::string_view version,
                               ExecutablePathQuery executable_path);

}  // namespace sagewell::commands
