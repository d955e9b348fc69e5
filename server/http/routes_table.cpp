#include "http/routes_table.h"

namespace sagewell {

void Routes::get(const std::string& pattern, httplib::Server::Handler handler) {
  server_.Get(pattern, std::move(handler));
  patterns_.emplace_back(pattern);
}

void Routes::post(const std::string& pattern, httplib::Server::Handler handler) {
  server_.Post(pattern, std::move(handler));
  patterns_.emplace_back(pattern);
}

void Routes::del(const std::string& pattern, httplib::Server::Handler handler) {
  server_.Delete(pattern, std::move(handler));
  patterns_.emplace_back(pattern);
}

bool Routes::knows_path(const std::string& path) const {
  for (const auto& pattern : patterns_) {
    if (std::regex_match(path, pattern)) return true;
  }
  return false;
}

}  // namespace sagewell
