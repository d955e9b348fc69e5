/*
 * Keeps one handler per name and builds the shared argument error text. find returns a pointer
 * into the map, valid while the registry lives, or null for an unknown name.
 */
#include "bridge/command_registry.h"

#include <stdexcept>

namespace sagewell::bridge {

void CommandRegistry::add(std::string name, CommandHandler handler) {
  const auto [it, inserted] = handlers_.emplace(std::move(name), std::move(handler));
  // Reads the name from the existing entry because the parameter may already be moved from.
  if (!inserted) throw std::logic_error("command registered twice: " + it->first);
}

const CommandHandler* CommandRegistry::find(std::string_view name) const {
  const auto it = handlers_.find(name);
  return it == handlers_.end() ? nullptr : &it->second;
}

CommandError invalid_argument(std::string_view command, std::string_view name,
                              std::string_view expected) {
  return {"invalid args `" + std::string(name) + "` for command `" + std::string(command) +
          "`: expected " + std::string(expected)};
}

}  // namespace sagewell::bridge
