// Test support shared by the desktop tests: a private home for the shell, waiting for the page in
// the window to show something, filling its fields, signing in, and photographing the window as
// the X server shows it.
#pragma once

#include <stdlib.h>
#include <sys/types.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "webdriver_client.h"

namespace sagewell::desktop_test {

// Points the shell's data, settings and cache folders into `home` (with a "server" folder for the
// reference server beside them), so a test never touches the user's own. The session bus named is
// one that does not exist: the user's keyring is never reached, and the shell runs as on a machine
// without a session bus unless the test starts a keyring of its own (private_keyring.h).
inline void use_private_home(const std::filesystem::path& home) {
  for (const char* sub : {"data", "config", "cache", "server"}) std::filesystem::create_directories(home / sub);
  setenv("XDG_DATA_HOME", (home / "data").c_str(), 1);
  setenv("XDG_CONFIG_HOME", (home / "config").c_str(), 1);
  setenv("XDG_CACHE_HOME", (home / "cache").c_str(), 1);
  setenv("DBUS_SESSION_BUS_ADDRESS", ("unix:path=" + (home / "no-session-bus").string()).c_str(), 1);
}

// Processes whose program is exactly `path` (a replaced file reads "(deleted)").
inline std::vector<pid_t> processes_running(const std::filesystem::path& path) {
  std::vector<pid_t> found;
  for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
    const std::string name = entry.path().filename().string();
    if (name.find_first_not_of("0123456789") != std::string::npos) continue;
    std::error_code error;
    const auto exe = std::filesystem::read_symlink(entry.path() / "exe", error);
    if (!error && exe == path) found.push_back(std::stoi(name));
  }
  return found;
}

// The files under `folder` whose bytes hold `text`, as UTF-8 or as UTF-16 (the web engine keeps
// storage values in UTF-16).
inline std::vector<std::filesystem::path> files_holding(const std::filesystem::path& folder,
                                                        const std::string& text) {
  std::string wide;
  for (const char c : text) wide += std::string{c, '\0'};
  std::vector<std::filesystem::path> found;
  std::error_code error;
  for (auto it = std::filesystem::recursive_directory_iterator(folder, error);
       !error && it != std::filesystem::recursive_directory_iterator(); it.increment(error)) {
    if (!it->is_regular_file(error)) continue;
    std::ifstream in(it->path(), std::ios::binary);
    const std::string bytes{std::istreambuf_iterator<char>(in), {}};
    if (bytes.find(text) != std::string::npos || bytes.find(wide) != std::string::npos) {
      found.push_back(it->path());
    }
  }
  return found;
}

// `text` as one word for /bin/sh, whatever it holds (single quotes closed and escaped).
inline std::string shell_quoted(const std::string& text) {
  std::string out = "'";
  for (char c : text) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return out + "'";
}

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

// Sets a field the way typing does, so the page's own input handling sees the new value.
inline std::string fill_script(const std::string& selector, const std::string& text,
                               const std::string& event = "input") {
  using nlohmann::json;
  return "const field = document.querySelector(" + json(selector).dump() + ");"
         "if (!field) return false;"
         "const setter = Object.getOwnPropertyDescriptor(Object.getPrototypeOf(field), 'value').set;"
         "setter.call(field, " + json(text).dump() + ");"
         "field.dispatchEvent(new Event(" + json(event).dump() + ", { bubbles: true }));"
         "return true;";
}

// Clicks the page's button that reads `label`, once there is one.
inline bool click_button(WebDriverSession& session, const std::string& label, int timeout_ms = 15000) {
  return wait_until(
      [&] {
        try {
          return session.execute("const b = [...document.querySelectorAll('button')]"
                                 "  .find((x) => x.textContent.trim() === arguments[0]);"
                                 "if (!b) return false; b.click(); return true;",
                                 nlohmann::json::array({label})) == nlohmann::json(true);
        } catch (const WebDriverError&) {
          return false;
        }
      },
      timeout_ms);
}

// Signs in through the login form once it is revealed: the fields filled as typing does and the
// form submitted; `server_url`, when given, goes into the server settings' field first. True once
// the main screen shows.
inline bool sign_in_with_form(WebDriverSession& session, const std::string& username,
                              const std::string& password, const std::string& server_url = "") {
  if (!page_shows(session, "return document.querySelector('.login-form-wrapper.visible') !== null;", 20000)) {
    return false;
  }
  bool filled = page_shows(session, fill_script("input[placeholder='Enter your username']", username), 5000) &&
                page_shows(session, fill_script("input[placeholder='Enter your password']", password), 5000);
  if (filled && !server_url.empty()) {
    filled = click_button(session, "Configure") &&
             page_shows(session, fill_script(".server-config input", server_url), 5000);
  }
  return filled &&
         session.execute("const form = document.querySelector('.login-form');"
                         "if (!form) return false; form.requestSubmit(); return true;") == nlohmann::json(true) &&
         page_shows(session, "return document.querySelector('.client-header') !== null;", 30000);
}

// Signs in as a restored session: from the login screen, stores the server address and a token
// the server issued, reloads, and waits for the main screen. True when all of that happened.
inline bool sign_in_restored(WebDriverSession& session, const std::string& server_url,
                             const std::string& username, const std::string& password) {
  if (!page_shows(session, "return document.querySelector('.login-form-wrapper') !== null;", 20000)) {
    return false;
  }
  const nlohmann::json signed_in = session.execute(
      "const [url, username, password] = arguments;"
      "return (async () => {"
      "  const answer = await fetch(url + '/auth/login', { method: 'POST',"
      "    headers: { 'Content-Type': 'application/json' }, body: JSON.stringify({ username, password }) });"
      "  const body = await answer.json();"
      "  localStorage.setItem('sagewell_api_url', url);"
      "  localStorage.setItem('sagewell_token', body.access_token);"
      "  setTimeout(() => location.reload(), 0);"
      "  return typeof body.access_token === 'string';"
      "})();",
      nlohmann::json::array({server_url, username, password}));
  return signed_in == nlohmann::json(true) &&
         page_shows(session, "return document.querySelector('.client-header') !== null;", 30000);
}

// The X window id of the program's visible main window, or "" when there is none.
inline std::string main_window_id() {
  return run_command("timeout 10 xdotool search --sync --onlyvisible --name '^Sagewell Client$' | head -1");
}

// The process of the program's main window on this test's X server, or -1 when there is none.
inline pid_t main_window_process() {
  const std::string pid = run_command(
      "timeout 20 xdotool search --sync --onlyvisible --name '^Sagewell Client$' getwindowpid %@ 2>/dev/null | head -1");
  return pid.empty() || pid.find_first_not_of("0123456789") != std::string::npos ? -1 : std::stoi(pid);
}

// True once the process `pid` has ended (or is only waiting to be reaped by its parent).
inline bool process_ended(pid_t pid, int timeout_ms) {
  return wait_until(
      [&] {
        std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
        const std::string stat{std::istreambuf_iterator<char>(in), {}};
        const auto state = stat.rfind(") ");
        return stat.empty() || (state != std::string::npos && stat.compare(state + 2, 1, "Z") == 0);
      },
      timeout_ms);
}

// Writes what the X server shows of `window` to `shot` (a PNG); true when the file was written.
inline bool photograph_window(const std::string& window, const std::filesystem::path& shot) {
  std::filesystem::create_directories(shot.parent_path());
  std::filesystem::remove(shot);
  run_command("import -window " + window + " '" + shot.string() + "'");
  return std::filesystem::exists(shot) && std::filesystem::file_size(shot) > 0;
}

}  // namespace sagewell::desktop_test
