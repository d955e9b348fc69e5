/*
 * Drives the program through WebKitWebDriver: one object runs the driver process, another turns
 * each call into a JSON request over HTTP to it. A service must exist before a session, since the
 * session copies its base URL, and must outlive it, because ending the session still sends a
 * request. Session calls pass through one command function, which unwraps the reply's "value" or
 * throws WebDriverError; only ending a session goes straight to the HTTP helper.
 */
#include "webdriver_client.h"

#include <arpa/inet.h>
#include <curl/curl.h>
#include <netinet/in.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <functional>
#include <stdexcept>
#include <thread>

extern char** environ;

namespace sagewell::desktop_test {
namespace {

// Port 0 in the zeroed address lets the kernel pick an unused port, which getsockname reads back.
// The socket is closed before returning so that the driver can bind that number itself.
int free_loopback_port() {
  const int fd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  if (bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
      getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
    close(fd);
    throw WebDriverError("no free loopback port");
  }
  close(fd);
  return ntohs(address.sin_port);
}

struct HttpResult {
  long status = 0;
  std::string body;
};

// Throws only when the transfer itself fails; an HTTP error status is returned like any other, so
// callers check it.
HttpResult http(std::string_view method, const std::string& url, const std::string& body,
                long timeout_seconds = 60) {
  CURL* curl = curl_easy_init();
  HttpResult result;
  curl_slist* headers = curl_slist_append(nullptr, "Content-Type: application/json");
  curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
  curl_easy_setopt(curl, CURLOPT_CUSTOMREQUEST, std::string(method).c_str());
  curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers);
  curl_easy_setopt(curl, CURLOPT_TIMEOUT, timeout_seconds);
  // Bypasses any proxy set in the environment, so requests to the loopback driver go direct.
  curl_easy_setopt(curl, CURLOPT_NOPROXY, "*");
  // libcurl keeps this pointer without copying the text, so `body` must live until the transfer
  // ends. Other methods send no body, even when one is passed.
  if (method == "POST") curl_easy_setopt(curl, CURLOPT_POSTFIELDS, body.c_str());
  // The unary plus turns the lambda into a plain function pointer, which the variadic
  // curl_easy_setopt needs. Returning a count other than the bytes received would abort the
  // transfer.
  curl_easy_setopt(
      curl, CURLOPT_WRITEFUNCTION, +[](char* data, size_t size, size_t count, void* out) {
        static_cast<std::string*>(out)->append(data, size * count);
        return size * count;
      });
  curl_easy_setopt(curl, CURLOPT_WRITEDATA, &result.body);
  const CURLcode code = curl_easy_perform(curl);
  curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &result.status);
  curl_slist_free_all(headers);
  curl_easy_cleanup(curl);
  if (code != CURLE_OK) throw WebDriverError(std::string(method) + " " + url + ": " +
                                             curl_easy_strerror(code));
  return result;
}

}  // namespace

// The last probe after the deadline catches a condition that came true during the final sleep;
// with a timeout of 0 it is the only probe. An exception from the probe ends the wait.
bool wait_until(const std::function<bool()>& probe, int timeout_ms) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
  while (std::chrono::steady_clock::now() < deadline) {
    if (probe()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  return probe();
}

WebDriverService::WebDriverService() {
  const int port = free_loopback_port();
  const std::string port_arg = "--port=" + std::to_string(port);
  char* argv[] = {const_cast<char*>("WebKitWebDriver"), const_cast<char*>(port_arg.c_str()),
                  nullptr};
  if (posix_spawnp(&pid_, "WebKitWebDriver", nullptr, nullptr, argv, environ) != 0) {
    throw WebDriverError("cannot start WebKitWebDriver");
  }
  base_url_ = "http://127.0.0.1:" + std::to_string(port);
  // Until the driver listens, requests fail and count as "not up yet". The 2-second limit keeps
  // one stuck request from using the default 60.
  const bool up = wait_until(
      [&] {
        try {
          return http("GET", base_url_ + "/status", "", 2).status == 200;
        } catch (const WebDriverError&) {
          return false;
        }
      },
      10000);
  if (!up) throw WebDriverError("WebKitWebDriver did not start");
}

WebDriverService::~WebDriverService() {
  if (pid_ > 0) {
    kill(pid_, SIGTERM);
    // Blocks until the driver has exited and reaps it, so no zombie process stays behind.
    waitpid(pid_, nullptr, 0);
  }
}

WebDriverSession::WebDriverSession(const WebDriverService& service, const std::string& binary,
                                   const std::vector<std::string>& args)
    : base_url_(service.base_url()) {
  const nlohmann::json capabilities{
      {"capabilities",
       {{"alwaysMatch",
         {{"webkitgtk:browserOptions", {{"binary", binary}, {"args", args}}}}}}}};
  const auto reply = command("POST", "/session", capabilities);
  session_id_ = reply.at("sessionId").get<std::string>();
}

WebDriverSession::~WebDriverSession() {
  try {
    end();
  } catch (const std::exception&) {
    // the program may already be gone (it restarted or exited)
  }
}

void WebDriverSession::end() {
  if (session_id_.empty()) return;
  // The id is cleared before the request, so a second call, or the destructor after a failed
  // DELETE, does nothing.
  const std::string id = std::exchange(session_id_, {});
  http("DELETE", base_url_ + "/session/" + id, "");
}

nlohmann::json WebDriverSession::command(std::string_view method, std::string_view path,
                                         const nlohmann::json& body) {
  // "/session" itself creates the session; everything else is inside it.
  const std::string url = path == "/session" ? base_url_ + "/session"
                                             : base_url_ + "/session/" + session_id_ +
                                                   std::string(path);
  // A null body becomes "{}" because WebDriver expects a JSON object with every POST, even for
  // commands without parameters.
  const auto result = http(method, url, body.is_null() ? "{}" : body.dump());
  // With exceptions turned off, text that is not JSON gives a discarded value, and the error below
  // can then quote the raw reply.
  const auto reply = nlohmann::json::parse(result.body, nullptr, false);
  if (reply.is_discarded() || !reply.contains("value")) {
    throw WebDriverError(std::string(method) + " " + std::string(path) + ": " + result.body);
  }
  // WebDriver puts error details under "value" too, so only the status tells a failure from a
  // result.
  if (result.status != 200) {
    throw WebDriverError(std::string(method) + " " + std::string(path) + ": " +
                         reply["value"].dump());
  }
  return reply["value"];
}

nlohmann::json WebDriverSession::execute(std::string_view script, const nlohmann::json& args) {
  return command("POST", "/execute/sync", {{"script", script}, {"args", args}});
}

std::string WebDriverSession::url() { return command("GET", "/url").get<std::string>(); }
std::string WebDriverSession::title() { return command("GET", "/title").get<std::string>(); }
void WebDriverSession::navigate(std::string_view url) { command("POST", "/url", {{"url", url}}); }
void WebDriverSession::set_window_size(int width, int height) {
  command("POST", "/window/rect", {{"width", width}, {"height", height}});
}
std::vector<std::string> WebDriverSession::window_handles() {
  return command("GET", "/window/handles").get<std::vector<std::string>>();
}
void WebDriverSession::switch_to_frame(int index) { command("POST", "/frame", {{"id", index}}); }
void WebDriverSession::switch_to_parent_frame() { command("POST", "/frame/parent"); }
std::string WebDriverSession::alert_text() { return command("GET", "/alert/text").get<std::string>(); }
void WebDriverSession::accept_alert() { command("POST", "/alert/accept"); }
void WebDriverSession::dismiss_alert() { command("POST", "/alert/dismiss"); }

// Returns an empty string if the shell cannot be started. Only spaces and newlines are trimmed
// from the end: "42 \n" becomes "42".
std::string run_command(const std::string& command) {
  std::string output;
  FILE* pipe = popen(command.c_str(), "r");
  if (!pipe) return output;
  char buffer[512];
  while (fgets(buffer, sizeof buffer, pipe)) output += buffer;
  pclose(pipe);
  while (!output.empty() && (output.back() == '\n' || output.back() == ' ')) output.pop_back();
  return output;
}

}  // namespace sagewell::desktop_test
