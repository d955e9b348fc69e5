/*
 * Takes one posted JSON text through a chain of checks and, if it passes, runs one handler. The
 * order is message shape, key, the frame the message reports, the document the host reports, then
 * the grant; the first failure answers through respond and returns. The registry is searched after
 * the grant check, so an ungranted name gets the same refusal whether or not a handler exists. The
 * handler's outcome is shaped for the page separately, by reply_body.
 */
#include "bridge/bridge.h"

#include <utility>

#include "bridge/origin.h"
#include "bridge/run_key.h"

namespace sagewell::bridge {

// The registry is held by reference and the grant table by spans, so the registry and the grant
// data must outlive the bridge.
Bridge::Bridge(std::string run_key, std::string internal_origin, GrantTable grants,
               const CommandRegistry& registry)
    : run_key_(std::move(run_key)),
      internal_origin_(std::move(internal_origin)),
      grants_(grants),
      registry_(registry) {}

void Bridge::handle(const Caller& caller, std::string_view message,
                    const Respond& respond) const {
  const auto refuse = [&](std::string text) { respond(CommandError{std::move(text)}); };

  // With exceptions off, unparsable text gives a discarded value, which is not an object and so
  // meets the same refusal as an array.
  const auto parsed = nlohmann::json::parse(message, nullptr, /*allow_exceptions=*/false);
  if (!parsed.is_object() || !parsed.contains("cmd") || !parsed["cmd"].is_string()) {
    return refuse("malformed invoke message");
  }
  const auto key = parsed.find("key");
  if (key == parsed.end() || !key->is_string() ||
      !run_key_matches(run_key_, key->get_ref<const std::string&>())) {
    return refuse("invoke key missing or wrong");
  }
  // What the carrier script saw of its own frame: it runs only in the top
  // frame, so anything else means a frame the shell never meant to serve.
  const auto frame = parsed.find("frame");
  // Each contains guards the const operator[] after it, which must not be given a missing key. The
  // string "true" does not equal the boolean.
  const bool from_main_frame = frame != parsed.end() && frame->is_object() &&
                               frame->contains("top") && (*frame)["top"] == true &&
                               frame->contains("url") && (*frame)["url"].is_string() &&
                               origin_of((*frame)["url"].get_ref<const std::string&>()) ==
                                   internal_origin_;
  if (!from_main_frame) {
    return refuse("calls are accepted only from the main frame of the internal origin");
  }
  const std::string origin = origin_of(caller.document_uri);
  if (origin != internal_origin_) {
    return refuse("calls are accepted only from the internal origin, not from `" +
                  (origin.empty() ? caller.document_uri : origin) + "`");
  }
  const auto& command = parsed["cmd"].get_ref<const std::string&>();
  if (!grants_.allows(caller.window_label, command)) {
    return refuse("command `" + command + "` not allowed for window `" + caller.window_label +
                  "`");
  }
  const CommandHandler* handler = registry_.find(command);
  if (!handler) return refuse("command `" + command + "` not found");

  const auto args = parsed.find("args");
  // Absent args become {}, but an explicit null is refused below.
  if (args == parsed.end()) return (*handler)(nlohmann::json::object(), respond);
  if (!args->is_object()) {
    return refuse("invalid args for command `" + command + "`: expected a JSON object");
  }
  (*handler)(*args, respond);
}

nlohmann::ordered_json reply_body(const CommandOutcome& outcome) {
  nlohmann::ordered_json body;
  if (const auto* value = std::get_if<nlohmann::ordered_json>(&outcome)) {
    body["ok"] = true;
    body["value"] = *value;
  } else {
    body["ok"] = false;
    body["error"] = std::get<CommandError>(outcome).message;
  }
  return body;
}

}  // namespace sagewell::bridge
