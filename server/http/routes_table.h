#pragma once
// Registers handlers with the HTTP server and remembers each path pattern, so that a known
// path asked with the wrong method answers 405 instead of 404.
#include <httplib.h>

#include <regex>
#include <string>
#include <vector>

namespace sagewell {

class Routes {
 public:
  explicit Routes(httplib::Server& server) : server_(server) {}
  void get(const std::string& pattern, httplib::Server::Handler handler);
  void post(const std::string& pattern, httplib::Server::Handler handler);
  void del(const std::string& pattern, httplib::Server::Handler handler);
  // Registers a POST whose answer body is streamed by the handler (large uploads, streams).
  httplib::Server& server() { return server_; }
  // True when some registered pattern matches the path, whatever the method.
  bool knows_path(const std::string& path) const;

 private:
  httplib::Server& server_;
  std::vector<std::regex> patterns_;
};

}  // namespace sagewell
