// The program's own commands: app_install_info, app_bundle_version, ping.
#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "bridge/command_registry.h"

namespace sagewell::commands {

using ExecutablePathQuery = std::function<std::optional<std::filesystem::path>()>;

// `not_installable`: why this copy cannot replace itself (its packaging), or nothing.
void register_program_commands(bridge::CommandRegistry& registry, std::string_view version,
                               ExecutablePathQuery executable_path,
                               std::optional<std::string> not_installable = std::nullopt);

}  // namespace sagewell::commands
