// Test support: a local HTTPS release host with its own test certificate
// authority (made with the openssl program), serving files from memory. Used
// by the updater, release tool and end-to-end update tests.
#pragma once

#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace httplib {
class SSLServer;
}

namespace sagewell::testing {

struct ServedFile {
  std::string body;
  int status = 200;
  std::string content_type = "application/octet-stream";
  bool chunked = false;  // no Content-Length: the body is sent in pieces
};

struct SeenRequest {
  std::string path;
  std::map<std::string, std::string> headers;  // names in lower case
};

class ReleaseServer {
 public:
  // Writes ca.pem, server.pem and their keys into `tls_folder`.
  explicit ReleaseServer(const std::filesystem::path& tls_folder);
  ~ReleaseServer();

  std::string base_url() const;  // https://localhost:<port>
  std::string ca_file() const { return ca_file_; }
  void put(const std::string& path, ServedFile file);
  std::vector<SeenRequest> requests() const;

 private:
  std::unique_ptr<httplib::SSLServer> server_;
  std::thread thread_;
  int port_ = 0;
  std::string ca_file_;
  mutable std::mutex mutex_;
  std::map<std::string, ServedFile> files_;
  std::vector<SeenRequest> requests_;
};

// Runs a shell command line; throws when it fails.
void run_or_throw(const std::string& command);

}  // namespace sagewell::testing
