// Test support shared by the desktop tests: a private home for the shell, waiting for the page in
// the window to show something, filling its fields, signing in, and photographing the window as
// the X server shows it.
#pragma once

#include <stdlib.h>

#include <filesystem>
#include <string>

#include "webdriver_client.h"

namespace sagewell::desktop_test {

// Points the shell's data, settings and cache folders into `home` (with a "server" folder for the
// reference server beside them), so a test never touches the user's own.
inline void use_private_home(const std::filesystem::path& home) {
  for (const char* sub : {"data", "config", "cache", "server"}) std::filesystem::create_directories(home / sub);
  setenv("XDG_DATA_HOME", (home / "data").c_str(), 1);
  setenv("XDG_CONFIG_HOME", (home / "config").c_str(), 1);
  setenv("XDG_CACHE_HOME", (home / "cache").c_str(), 1);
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

// Writes what the X server shows of `window` to `shot` (a PNG); true when the file was written.
inline bool photograph_window(const std::string& window, const std::filesystem::path& shot) {
  std::filesystem::create_directories(shot.parent_path());
  std::filesystem::remove(shot);
  run_command("import -window " + window + " '" + shot.string() + "'");
  return std::filesystem::exists(shot) && std::filesystem::file_size(shot) > 0;
}

}  // namespace sagewell::desktop_test
