// Test support: a session bus of the test's own with GNOME Keyring on it, the
// login keyring created and unlocked with a password only the test knows. The
// shell and secret-tool started while it lives use it; the user's own keyring
// is never touched.
#pragma once

#include <sys/types.h>

#include <filesystem>
#include <string>

namespace sagewell::desktop_test {

class PrivateKeyring {
 public:
  // The keyring's files go to `folder`. Throws std::runtime_error when the bus
  // or the keyring cannot be started.
  explicit PrivateKeyring(const std::filesystem::path& folder);
  ~PrivateKeyring();  // stops the bus (the keyring ends with it), restores the environment
  PrivateKeyring(const PrivateKeyring&) = delete;
  PrivateKeyring& operator=(const PrivateKeyring&) = delete;

  // The session token the shell keeps for `server`, or "" when it keeps none.
  std::string token_for(const std::string& server) const;

 private:
  pid_t bus_pid_ = -1;
  std::string previous_bus_;
};

}  // namespace sagewell::desktop_test
