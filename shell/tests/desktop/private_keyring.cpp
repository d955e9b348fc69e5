/*
 * Runs a dbus-daemon with GNOME Keyring on it and points DBUS_SESSION_BUS_ADDRESS at that bus
 * until the object is destroyed. Child processes find the bus through the environment they
 * inherit, so the object must exist before the shell is launched. Token lookups run secret-tool,
 * which reaches the keyring through the same variable.
 */
#include "private_keyring.h"

#include <signal.h>
#include <stdlib.h>

#include <stdexcept>
#include <string>

#include "page_waits.h"
#include "webdriver_client.h"

namespace sagewell::desktop_test {

namespace fs = std::filesystem;

namespace {

// The schema the shell stores its session tokens under.
constexpr const char* kTokenSchema = "com.sagewell.client.SessionToken";

}  // namespace

PrivateKeyring::PrivateKeyring(const fs::path& folder) {
  const fs::path data = folder / "data";
  const fs::path runtime = folder / "run";
  fs::create_directories(data);
  fs::create_directories(runtime);
  fs::permissions(runtime, fs::perms::owner_all);
  // The bus starts the keyring's Secret Service on demand with its own
  // environment, so both get the keyring's folders.
  const std::string environment = "env XDG_DATA_HOME=" + shell_quoted(data.string()) +
                                  " XDG_RUNTIME_DIR=" + shell_quoted(runtime.string()) + " ";
  const std::string started = run_command(
      environment + "dbus-daemon --session --fork --print-address=1 --print-pid=1 2>/dev/null");
  // The daemon prints its address, then its pid: "unix:path=/tmp/b\n4711" splits at 16 into that
  // address and 4711. Without a newline there is no pid to stop later.
  const auto newline = started.find('\n');
  if (newline == std::string::npos) throw std::runtime_error("no session bus: " + started);
  const std::string address = started.substr(0, newline);
  bus_pid_ = std::stoi(started.substr(newline + 1));
  // Copied before setenv, which may invalidate the pointer getenv returned. Unset and empty are
  // both kept as "", and the destructor unsets the variable for either.
  const char* previous = getenv("DBUS_SESSION_BUS_ADDRESS");
  previous_bus_ = previous ? previous : "";
  setenv("DBUS_SESSION_BUS_ADDRESS", address.c_str(), 1);
  // Creates the login keyring with this password, unlocked, as a desktop
  // sign-in does.
  run_command("printf '%s' 'keyring-test-password' | " + environment +
              "gnome-keyring-daemon --unlock --components=secrets >/dev/null 2>&1");
  // A round trip through store and lookup shows that the keyring is unlocked and answering before
  // a test relies on it.
  run_command("printf '%s' probe | secret-tool store --label=probe sagewell-test probe 2>&1");
  if (run_command("secret-tool lookup sagewell-test probe 2>/dev/null") != "probe") {
    throw std::runtime_error("the test keyring does not keep secrets");
  }
  run_command("secret-tool clear sagewell-test probe 2>/dev/null");
}

PrivateKeyring::~PrivateKeyring() {
  // The guard matters because kill with pid -1 would signal every process the user may signal.
  if (bus_pid_ > 0) kill(bus_pid_, SIGTERM);
  if (previous_bus_.empty()) {
    unsetenv("DBUS_SESSION_BUS_ADDRESS");
  } else {
    setenv("DBUS_SESSION_BUS_ADDRESS", previous_bus_.c_str(), 1);
  }
}

std::string PrivateKeyring::token_for(const std::string& server) const {
  return run_command(std::string("secret-tool lookup xdg:schema ") + kTokenSchema + " server " +
                     shell_quoted(server) + " 2>/dev/null");
}

}  // namespace sagewell::desktop_test
