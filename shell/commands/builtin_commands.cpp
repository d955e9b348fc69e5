/*
 * Registers the handlers for the version, resource release, exit and restart commands. Each
 * handler gets the call's JSON arguments and answers through respond, with either a JSON value or
 * a CommandError. Handlers that read an argument check it before they act on it. The handlers stay
 * in the registry after registration returns, so what they capture must remain valid as long as
 * they can be called.
 */
#include "commands/builtin_commands.h"

#include <limits>
#include <stdexcept>
#include <string>

#include "commands/command_names.h"

namespace sagewell::commands {

// The handler keeps its own copy of the version, because the view may refer to text that is gone
// by the time the page asks.
void register_app_metadata_commands(bridge::CommandRegistry& registry, std::string_view version) {
  registry.add(std::string(kAppVersion),
               [version = std::string(version)](const nlohmann::json&,
                                                const bridge::Respond& respond) {
                 respond(nlohmann::ordered_json(version));
               });
}

// The table is captured by reference, so it must outlive the handler stored in the registry.
void register_resource_commands(bridge::CommandRegistry& registry, bridge::ResourceTable& table) {
  registry.add(std::string(kResourceClose),
               [&table](const nlohmann::json& args, const bridge::Respond& respond) {
                 const auto rid = args.find("rid");
                 // The type is tested before the value is read, which refuses "1" and -1. The
                 // 64-bit comparison then refuses 4294967296, which would become 0 if it were
                 // narrowed to 32 bits first.
                 if (rid == args.end() || !rid->is_number_unsigned() ||
                     rid->get<std::uint64_t>() > std::numeric_limits<std::uint32_t>::max()) {
                   return respond(bridge::invalid_argument(kResourceClose, "rid",
                                                           "a resource id"));
                 }
                 const auto id = rid->get<std::uint32_t>();
                 // An id that was closed before is unknown to the table, so closing it a second
                 // time ends here as well.
                 if (!table.close(id)) {
                   return respond(bridge::CommandError{"resource id " + std::to_string(id) +
                                                       " is invalid"});
                 }
                 respond(nlohmann::ordered_json(nullptr));
               });
}

// Both handlers hold a copy of `control`, so the caller's struct may go away, but whatever its
// functions refer to must stay alive.
void register_process_commands(bridge::CommandRegistry& registry, ProcessControl control) {
  registry.add(std::string(kProcessExit),
               [control](const nlohmann::json& args, const bridge::Respond& respond) {
                 const auto code = args.find("code");
                 // A missing `code` means status 0. A `code` of null is present, though, and is
                 // refused because it is not an integer.
                 int status = 0;
                 if (code != args.end()) {
                   if (!code->is_number_integer() ||
                       code->get<std::int64_t>() < std::numeric_limits<int>::min() ||
                       code->get<std::int64_t>() > std::numeric_limits<int>::max()) {
                     return respond(bridge::invalid_argument(kProcessExit, "code", "an integer"));
                   }
                   status = code->get<int>();
                 }
                 control.end_run(status);
                 respond(nlohmann::ordered_json(nullptr));
               });

  // The new copy starts first; only when that worked does this run end.
  registry.add(std::string(kProcessRestart),
               [control](const nlohmann::json&, const bridge::Respond& respond) {
                 try {
                   control.start_new_copy();
                 } catch (const std::exception& error) {
                   // Returning here skips end_run, so the current copy keeps running and the page
                   // learns the reason.
                   return respond(bridge::CommandError{std::string("restart failed: ") +
                                                       error.what()});
                 }
                 control.end_run(0);
                 respond(nlohmann::ordered_json(nullptr));
               });
}

}  // namespace sagewell::commands
