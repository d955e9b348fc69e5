/*
 * Runs a Runtime on a background thread inside the test process. The constructor turns the options
 * into Settings, binds to get a port, and then serves from the thread. Accounts are written
 * straight to the runtime's database, whereas login goes through HTTP like a real client. Teardown
 * runs in order: stop, join, destroy the runtime, and last remove the data folder if it was made
 * here.
 */
#include "testing/test_server.h"

#include <atomic>
#include <chrono>
#include <nlohmann/json.hpp>
#include <random>

#include "auth/password.h"
#include "store/accounts.h"

namespace sagewell::testing {

TestServer::TestServer(TestServerOptions options) {
  std::random_device random;
  own_data_dir_ = options.data_dir.empty();
  // Two random numbers in the name keep servers that run at the same time out of each other's
  // folders.
  data_dir_ = own_data_dir_ ? std::filesystem::temp_directory_path() /
                                  ("sagewell-test-" + std::to_string(random()) + std::to_string(random()))
                            : options.data_dir;
  Settings settings;
  settings.host = "127.0.0.1";
  settings.port = 0;
  settings.data_dir = data_dir_;
  settings.pacing = "fast";
  settings.test_faults = options.test_faults;
  settings.token_lifetime_seconds = options.token_lifetime_seconds;
  settings.max_body_bytes = options.max_body_bytes;
  settings.max_upload_bytes = options.max_upload_bytes;
  settings.threads = options.threads;
  settings.log_level = LogLevel::warn;
  // Runs after the assignments above, so it can override them, and before the Runtime is built
  // from the result.
  if (options.adjust) options.adjust(settings);
  runtime_ = std::make_unique<Runtime>(settings, SAGEWELL_SEED_FILE);
  port_ = runtime_->bind();
  thread_ = std::thread([this] { runtime_->serve(); });
  // Waits for at most 500 sleeps of 2 ms, about one second.
  for (int i = 0; i < 500 && !runtime_->running(); ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
}

TestServer::~TestServer() {
  runtime_->stop();
  if (thread_.joinable()) thread_.join();
  // Destroyed before the folder is removed, so the runtime is gone by the time its data is
  // deleted.
  runtime_.reset();
  if (!own_data_dir_) return;
  std::error_code ignored;
  std::filesystem::remove_all(data_dir_, ignored);
}

std::string TestServer::base_url() const { return "http://127.0.0.1:" + std::to_string(port_); }

httplib::Client TestServer::client() const {
  httplib::Client client("127.0.0.1", port_);
  client.set_read_timeout(30, 0);
  return client;
}

void TestServer::add_user(const std::string& username, const std::string& role,
                          const std::string& client_id) {
  Accounts(runtime_->db()).create({username, hash_password(kPassword), role, client_id});
}

std::string TestServer::login(const std::string& username, const std::string& password) {
  auto res = client().Post("/auth/login",
                           nlohmann::json{{"username", username}, {"password", password}}.dump(),
                           "application/json");
  // Covers both no answer at all and a refusal.
  if (!res || res->status != 200) return {};
  return nlohmann::json::parse(res->body).value("access_token", "");
}

}  // namespace sagewell::testing
