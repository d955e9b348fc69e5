// Built-in facilities offered to the page: the application version, resource
// release and process control.
#pragma once

#include <functional>
#include <string_view>

#include "bridge/command_registry.h"
#include "bridge/resources.h"

namespace sagewell::commands {

struct ProcessControl {
  // Starts a new copy of the program; throws std::runtime_error when it cannot.
  std::function<void()> start_new_copy;
  // Ends the event loop; the process then exits with `status`.
  std::function<void(int status)> end_run;
};

void register_app_metadata_commands(bridge::CommandRegistry& registry, std::string_view version);
void register_resource_commands(bridge::CommandRegistry& registry, bridge::ResourceTable& table);
void register_process_commands(bridge::CommandRegistry& registry, ProcessControl control);

}  // namespace sagewell::commands
