/*
 * Gives the interface three commands to read, store and remove one session token for each server
 * address. Each handler checks its arguments first and touches the keyring only when they are
 * valid, so a malformed request ends in an argument error. The keyring's answer comes through a
 * callback, which turns it into a JSON body with an `available` field. For a read, the stored
 * secret must pass the same text check as a token being stored.
 */
#include "commands/session_token_commands.h"

#include <algorithm>
#include <memory>
#include <utility>

#include "commands/command_names.h"

namespace sagewell::commands {
namespace {

constexpr std::string_view kServerExpected =
    "an http:// or https:// address without blanks or control characters";
constexpr std::string_view kTokenExpected = "a token of 1 to 16384 visible ASCII characters";

// The text argument `name` when `valid` accepts it.
const std::string* text_argument(const nlohmann::json& args, std::string_view name,
                                 bool (*valid)(std::string_view)) {
  const auto found = args.find(name);
  if (found == args.end() || !found->is_string()) return nullptr;
  // The result points into `args`, so it must be used or copied before the handler returns.
  const auto& text = found->get_ref<const std::string&>();
  return valid(text) ? &text : nullptr;
}

// The checked `server` argument; without one, answers the argument error and gives nothing.
const std::string* server_argument(std::string_view command, const nlohmann::json& args,
                                   const bridge::Respond& respond) {
  const auto* server = text_argument(args, "server", is_server_address);
  if (!server) respond(bridge::invalid_argument(command, "server", kServerExpected));
  return server;
}

// Leaves the secret out on purpose: only the read command adds a token to this body.
nlohmann::ordered_json availability(const KeyringAnswer& answer) {
  return {{"available", answer.available}};
}

}  // namespace

bool is_server_address(std::string_view text) {
  const std::size_t scheme = text.starts_with("http://")    ? 7
                             : text.starts_with("https://") ? 8
                                                            : 0;
  // Bytes of 0x80 and above are UTF-8 (the bridge's JSON reader has checked it).
  return scheme != 0 && text.size() > scheme && text.size() <= kMaxServerAddressBytes &&
         std::ranges::none_of(text, [](char c) {
           const auto byte = static_cast<unsigned char>(c);
           // The conversion to unsigned matters where `char` is signed: a UTF-8 byte such as 0xC3
           // would otherwise be negative and count as a control character.
           return byte <= 0x20 || byte == 0x7f;
         });
}

bool is_session_token_text(std::string_view text) {
  // Bytes of 0x80 and above are refused whether `char` is signed or not: they are either negative
  // or above 0x7f.
  return !text.empty() && text.size() <= kMaxSessionTokenBytes &&
         std::ranges::all_of(text, [](char c) { return c > 0x20 && c < 0x7f; });
}

void register_session_token_commands(bridge::CommandRegistry& registry, SessionKeyring keyring) {
  // Held by all three handlers, so the keyring functions live as long as any of them is
  // registered.
  auto shared = std::make_shared<const SessionKeyring>(std::move(keyring));

  registry.add(std::string(kSessionTokenRead),
               [shared](const nlohmann::json& args, const bridge::Respond& respond) {
                 const auto* server = server_argument(kSessionTokenRead, args, respond);
                 // The argument error has already been answered, and a second answer must not
                 // follow.
                 if (!server) return;
                 shared->lookup(*server, [respond](KeyringAnswer answer) {
                   // Whatever else the entry holds was not written by this program.
                   const bool usable = answer.available && answer.secret &&
                                       is_session_token_text(*answer.secret);
                   auto body = availability(answer);
                   // The field is present in every answer: an unusable keyring, no entry and an
                   // unfit entry all give null, and only `available` tells the first from the
                   // others.
                   body["token"] = usable ? nlohmann::ordered_json(*answer.secret) : nullptr;
                   respond(std::move(body));
                 });
               });

  registry.add(std::string(kSessionTokenStore),
               [shared](const nlohmann::json& args, const bridge::Respond& respond) {
                 const auto* server = server_argument(kSessionTokenStore, args, respond);
                 if (!server) return;
                 // Read after the server, so a request with both arguments wrong is answered with
                 // the server's error alone.
                 const auto* token = text_argument(args, "token", is_session_token_text);
                 if (!token) {
                   return respond(bridge::invalid_argument(kSessionTokenStore, "token",
                                                           kTokenExpected));
                 }
                 shared->store(*server, *token, [respond](KeyringAnswer answer) {
                   respond(availability(answer));
                 });
               });

  registry.add(std::string(kSessionTokenRemove),
               [shared](const nlohmann::json& args, const bridge::Respond& respond) {
                 const auto* server = server_argument(kSessionTokenRemove, args, respond);
                 if (!server) return;
                 shared->remove(*server, [respond](KeyringAnswer answer) {
                   respond(availability(answer));
                 });
               });
}

}  // namespace sagewell::commands
