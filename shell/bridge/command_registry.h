// Named commands the page may invoke. A handler answers exactly once through
// `respond`, at once or later (asynchronous work answers from the main loop).
#pragma once

#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <variant>

#include <nlohmann/json.hpp>

namespace sagewell::bridge {

struct CommandError {
  std::string message;
};

using CommandOutcome = std::variant<nlohmann::ordered_json, CommandError>;
using Respond = std::function<void(CommandOutcome)>;
using CommandHandler = std::function<void(const nlohmann::json& args, Respond respond)>;

class CommandRegistry {
 public:
  // Throws std::logic_error when the name is taken: two handlers for one name
  // is a programming error.
  void add(std::string name, CommandHandler handler);
  const CommandHandler* find(std::string_view name) const;

 private:
  std::map<std::string, CommandHandler, std::less<>> handlers_;
};

// Argument helpers with the bridge's argument error text.
CommandError invalid_argument(std::string_view command, std::string_view name,
                              std::string_view expected);

}  // namespace sagewell::bridge
