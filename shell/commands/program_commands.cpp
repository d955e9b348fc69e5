/*
 * Registers three of the program's own commands: the install record, the bundle version query and
 * ping. All three answer before their handler returns. The first hands its captured values to
 * make_install_info and sends the result of to_json, while the other two answer with constants.
 */
#include "commands/program_commands.h"

#include <string>

#include "commands/command_names.h"
#include "commands/install_info.h"

namespace sagewell::commands {

void register_program_commands(bridge::CommandRegistry& registry, std::string_view version,
                               ExecutablePathQuery executable_path,
                               std::optional<std::string> not_installable) {
  registry.add(std::string(kAppInstallInfo),
               [version = std::string(version), executable_path, not_installable](
                   const nlohmann::json&, const bridge::Respond& respond) {
                 // The path is queried on each call and not at registration, so whatever
                 // executable_path refers to must live as long as the registry can run this
                 // handler. The version and the reason are the handler's own copies.
                 respond(to_json(make_install_info(version, executable_path(), not_installable)));
               });

  // The installed application at any location is this executable, whose
  // version the page already has; so the answer is always null.
  registry.add(std::string(kAppBundleVersion),
               [](const nlohmann::json& args, const bridge::Respond& respond) {
                 // The path does not affect the answer, but a call without it, or with something
                 // other than a text, is still refused as an invalid argument.
                 const auto path = args.find("bundlePath");
                 if (path == args.end() || !path->is_string()) {
                   return respond(bridge::invalid_argument(kAppBundleVersion, "bundlePath",
                                                           "a text"));
                 }
                 respond(nlohmann::ordered_json(nullptr));
               });

  // Ignores its arguments and touches no state, so an "ok" shows just that a call made the trip to
  // a handler and back.
  registry.add(std::string(kPing), [](const nlohmann::json&, const bridge::Respond& respond) {
    respond(nlohmann::ordered_json("ok"));
  });
}

}  // namespace sagewell::commands
