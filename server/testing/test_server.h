#pragma once
// Starts the whole server in-process on a free loopback port with a temporary data folder,
// for integration tests over real HTTP.
#include <httplib.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <thread>

#include "http/runtime.h"

namespace sagewell::testing {

struct TestServerOptions {
  bool test_faults = false;
  int token_lifetime_seconds = 3600;
  std::size_t max_body_bytes = 1 << 20;
  std::size_t max_upload_bytes = 20 << 20;
  int threads = 64;
  // A folder to use (and keep) instead of a fresh temporary one, e.g. to restart on the same data.
  std::filesystem::path data_dir{};
  // Last word on any other setting (deadlines, limits).
  std::function<void(Settings&)> adjust{};
};

class TestServer {
 public:
  static constexpr const char* kPassword = "correct horse battery";

  explicit TestServer(TestServerOptions options = {});
  ~TestServer();

  int port() const { return port_; }
  std::string base_url() const;
  httplib::Client client() const;
  // Creates an account with kPassword.
  void add_user(const std::string& username, const std::string& role,
                const std::string& client_id);
  // Signs in over HTTP and returns the access token (empty on failure).
  std::string login(const std::string& username, const std::string& password = kPassword);
  Runtime& runtime() { return *runtime_; }
  const std::filesystem::path& data_dir() const { return data_dir_; }

 private:
  std::filesystem::path data_dir_;
  bool own_data_dir_ = true;
  std::unique_ptr<Runtime> runtime_;
  std::thread thread_;
  int port_ = 0;
};

}  // namespace sagewell::testing
