#pragma once
// A small https server on a free loopback port with a fresh self-signed certificate (for
// 127.0.0.1), standing in for a web site in tests of the scraper.
#include <httplib.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <thread>

namespace sagewell::testing {

class HttpsPageServer {
 public:
  // `routes` registers the site's pages before the server starts.
  explicit HttpsPageServer(const std::function<void(httplib::Server&)>& routes);
  ~HttpsPageServer();
  HttpsPageServer(const HttpsPageServer&) = delete;
  HttpsPageServer& operator=(const HttpsPageServer&) = delete;

  int port() const { return port_; }
  std::string url(const std::string& path) const;
  // "127.0.0.1:<port>", the form the scraper's test exemption takes.
  std::string endpoint() const;
  // The certificate, to be trusted as the CA of this site.
  std::string ca_file() const { return (folder_ / "cert.pem").string(); }

 private:
  std::filesystem::path folder_;
  std::unique_ptr<httplib::SSLServer> server_;
  std::thread thread_;
  int port_ = 0;
};

}  // namespace sagewell::testing
