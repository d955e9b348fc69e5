// The seam between the shell and the platform it runs on. One host per
// platform implements it (platform/gtk for Linux); nothing outside platform/
// knows which toolkit or web engine is underneath.
#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

#include "app/config.h"
#include "assets/asset_server.h"
#include "bridge/bridge.h"
#include "commands/report_commands.h"
#include "commands/session_token_commands.h"

namespace sagewell::platform {

// A start-up failure: main reports it as one line and exits with 101.
class StartupError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

struct HostOptions {
  std::string_view identifier;    // names the per-user data folder and the window icon
  std::string_view program_name;  // window class, matched by the desktop entry
  std::string_view display_name;
  bool developer_tools = false;
  // Test builds only (made with automation support); ignored otherwise.
  bool automation = false;  // let WebDriver drive the window
  std::string test_script{};  // run once the first document has loaded; result on stdout
  std::string test_prelude{};  // page-world script injected before the bridge (hostile-page tests)
  // A file whose text answers every save dialog instead of the user: a path
  // (a folder when it ends in "/"), or "cancel".
  std::string test_save_answers{};
};

// What the host asks of the application.
struct WindowHooks {
  // Answers a request of the internal origin (path part of the URI).
  std::function<assets::ServeResult(std::string_view path)> serve;
  // A message posted by the page script; `caller` is what the host observed.
  std::function<void(const bridge::Caller& caller, std::string_view message,
                     bridge::Respond respond)>
      on_message;
  // Injected at document start into the window's top frame on the internal
  // origin: the page script into the page's world, the carrier script into
  // its own world, where alone the bridge's message handler exists.
  std::string page_script;
  std::string carrier_script;
};

class Host {
 public:
  virtual ~Host() = default;

  // Creates the window with its web view and loads the window's document from
  // the internal origin. Throws StartupError.
  virtual void open_window(const app::WindowConfig& window, WindowHooks hooks) = 0;

  // Runs `script` in the top document of the window `label` (main thread).
  virtual void run_in_page(std::string_view label, std::string script) = 0;

  // Queues `task` for the main loop; callable from any thread.
  virtual void post_to_main(std::function<void()> task) = 0;

  // Runs the event loop until the last window closes or end_run is called;
  // returns the exit status.
  virtual int run() = 0;
  virtual void end_run(int status) = 0;

  // Report output of the window `label`: the save dialog and printing of a
  // standalone HTML document. Downloads the page starts also ask where to save.
  virtual commands::ReportOutput report_output(std::string_view label) = 0;
};

// Throws StartupError when the platform cannot be initialised (no display).
std::unique_ptr<Host> make_host(const HostOptions& options);

// Operating-system services of the shell's own commands.
std::optional<std::filesystem::path> executable_path();
void start_new_copy();  // throws std::runtime_error
bool open_in_system_browser(std::string_view uri);
// The user's keyring for the session token; its calls answer on the main loop.
commands::SessionKeyring system_keyring(std::string_view identifier, std::string_view product_name);

}  // namespace sagewell::platform
