/*
 * Runs an HTTPS server on its own thread for as long as the object lives. The constructor has the
 * openssl command write a key and certificate into a new folder, registers the routes, binds, and
 * returns once the server is running. The destructor stops the server, joins the thread and then
 * deletes the folder.
 */
#include "testing/https_page_server.h"

#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <iostream>
#include <stdexcept>

namespace sagewell::testing {

HttpsPageServer::HttpsPageServer(const std::function<void(httplib::Server&)>& routes) {
  char pattern[] = "/tmp/sagewell-tls-XXXXXX";
  if (!::mkdtemp(pattern)) throw std::runtime_error("cannot create a folder for the certificate");
  folder_ = pattern;
  const auto key = (folder_ / "key.pem").string();
  // Clients check an IP address against subjectAltName, so the common name alone would not do.
  // -nodes leaves the key unencrypted, so it loads without a passphrase.
  const auto command = "openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes -days 2 "
                       "-subj /CN=127.0.0.1 -addext subjectAltName=IP:127.0.0.1 -keyout '" + key + "' -out '" +
                       ca_file() + "' 2>/dev/null";
  if (std::system(command.c_str()) != 0) throw std::runtime_error("openssl could not make a certificate");
  server_ = std::make_unique<httplib::SSLServer>(ca_file().c_str(), key.c_str());
  if (!server_->is_valid()) throw std::runtime_error("the https test server could not load its certificate");
  routes(*server_);
  // Binding on this thread makes port_ known before the listening thread starts.
  port_ = server_->bind_to_any_port("127.0.0.1");
  if (port_ <= 0) throw std::runtime_error("the https test server could not bind");
  std::cerr << "https page server on port " << port_ << "\n";
  thread_ = std::thread([this] { server_->listen_after_bind(); });
  while (!server_->is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

HttpsPageServer::~HttpsPageServer() {
  server_->stop();
  if (thread_.joinable()) thread_.join();
  std::error_code ignored;
  std::filesystem::remove_all(folder_, ignored);
}

std::string HttpsPageServer::url(const std::string& path) const {
  return "https://127.0.0.1:" + std::to_string(port_) + path;
}

std::string HttpsPageServer::endpoint() const { return "127.0.0.1:" + std::to_string(port_); }

}  // namespace sagewell::testing
