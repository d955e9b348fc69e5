// session_token_read, session_token_store, session_token_remove: the
// interface's session token kept in the system keyring, one entry per server
// address, so that it never lies in the web view's storage on disk.
//
// A keyring that cannot be used (no session bus, locked, the user refused) is
// an answer, {"available": false}, not an error: the interface then keeps the
// token in memory for this run only. Malformed arguments are errors.
#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "bridge/command_registry.h"

namespace sagewell::commands {

// What the keyring said: whether it could be used and, for a lookup, the
// secret it holds for the address (nothing when it holds none).
struct KeyringAnswer {
  bool available = false;
  std::optional<std::string> secret{};
};
using KeyringDone = std::function<void(KeyringAnswer)>;

// The platform's part; each operation answers exactly once, possibly later
// from the main loop.
struct SessionKeyring {
  std::function<void(std::string server, KeyringDone done)> lookup;
  std::function<void(std::string server, std::string token, KeyringDone done)> store;
  std::function<void(std::string server, KeyringDone done)> remove;
};

inline constexpr std::size_t kMaxServerAddressBytes = 2048;
inline constexpr std::size_t kMaxSessionTokenBytes = 16 * 1024;

// An http(s) address without blanks or control characters, of bounded length.
bool is_server_address(std::string_view text);
// A bearer token: 1 to 16 KiB of visible ASCII (it travels in a header).
bool is_session_token_text(std::string_view text);

void register_session_token_commands(bridge::CommandRegistry& registry, SessionKeyring keyring);

}  // namespace sagewell::commands
