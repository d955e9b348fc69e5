// Test support shared by the desktop tests: waiting for the page in the window to show
// something, and photographing the window as the X server shows it.
#pragma once

#include <filesystem>
#include <string>

#include "webdriver_client.h"

namespace sagewell::desktop_test {

// True once `script` (a function body) returns true; driver errors count as not yet.
inline bool page_shows(WebDriverSession& session, const std::string& script, int timeout_ms) {
  return wait_until(
      [&] {
        try {
          return session.execute(script) == nlohmann::json(true);
        } catch (const WebDriverError&) {
          return false;
        }
      },
      timeout_ms);
}

// The X window id of the program's visible main window, or "" when there is none.
inline std::string main_window_id() {
  return run_command("timeout 10 xdotool search --sync --onlyvisible --name '^Sagewell Client$' | head -1");
}

// Writes what the X server shows of `window` to `shot` (a PNG); true when the file was written.
inline bool photograph_window(const std::string& window, const std::filesystem::path& shot) {
  std::filesystem::create_directories(shot.parent_path());
  std::filesystem::remove(shot);
  run_command("import -window " + window + " '" + shot.string() + "'");
  return std::filesystem::exists(shot) && std::filesystem::file_size(shot) > 0;
}

}  // namespace sagewell::desktop_test
