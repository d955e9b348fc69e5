// A small W3C WebDriver client for WebKitWebDriver driving the shell.
#pragma once

#include <functional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>
#include <sys/types.h>

namespace sagewell::desktop_test {

class WebDriverError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Starts WebKitWebDriver on a free loopback port; stops it when destroyed.
class WebDriverService {
 public:
  WebDriverService();
  ~WebDriverService();
  WebDriverService(const WebDriverService&) = delete;
  WebDriverService& operator=(const WebDriverService&) = delete;

  const std::string& base_url() const { return base_url_; }

 private:
  pid_t pid_ = -1;
  std::string base_url_;
};

// One session = one run of the program under automation.
class WebDriverSession {
 public:
  WebDriverSession(const WebDriverService& service, const std::string& binary,
                   const std::vector<std::string>& args);
  ~WebDriverSession();  // ends the session (and so the program) if still open
  WebDriverSession(const WebDriverSession&) = delete;
  WebDriverSession& operator=(const WebDriverSession&) = delete;

  // Runs a function body in the page; a returned promise is awaited.
  nlohmann::json execute(std::string_view script, const nlohmann::json& args = nlohmann::json::array());
  std::string url();
  std::string title();
  void navigate(std::string_view url);
  std::vector<std::string> window_handles();
  // The window's outer size (the web view fills it).
  void set_window_size(int width, int height);
  void switch_to_frame(int index);
  void switch_to_parent_frame();
  // The open alert, confirm or prompt dialog of the page: its text, and the answers to it.
  std::string alert_text();
  void accept_alert();
  void dismiss_alert();
  void end();

 private:
  nlohmann::json command(std::string_view method, std::string_view path,
                         const nlohmann::json& body = nullptr);

  std::string base_url_;
  std::string session_id_;
};

// Polls `probe` every 100 ms until it returns true or `timeout_ms` passes.
bool wait_until(const std::function<bool()>& probe, int timeout_ms);

// Runs a shell command and returns its standard output without trailing blanks and newlines.
std::string run_command(const std::string& command);

}  // namespace sagewell::desktop_test
