// The real binary stopped in the middle of a run: SIGTERM ends the stream with an "error" event
// that says the server is shutting down, and the run reads as interrupted afterwards; a run cut
// off by SIGKILL reads as interrupted after the next start. Both are listed so in the history.
#include <gtest/gtest.h>
#include <signal.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <mutex>
#include <nlohmann/json.hpp>
#include <random>
#include <string>
#include <thread>

#include "testing/server_process.h"
#include "testing/test_server.h"

namespace sagewell {
namespace {

using nlohmann::json;
namespace fs = std::filesystem;
using testing::ServerProcess;

fs::path fresh_dir() {
  std::random_device random;
  return fs::temp_directory_path() / ("sagewell-shutdown-" + std::to_string(random()) + std::to_string(random()));
}

// Streams one analysis from the server on `port` in the background; what arrived, and whether the
// body ended properly (its chunked end seen).
class Listener {
 public:
  Listener(int port, const std::string& token) {
    thread_ = std::thread([this, port, token] {
      httplib::Client client("127.0.0.1", port);
      client.set_read_timeout(120, 0);
      httplib::Request req;
      req.method = "POST";
      req.path = "/analysis/run/stream";
      req.headers = {{"Authorization", "Bearer " + token}};
      req.body = json{{"problem_statement", "Should we open a second bakery in Lyon for $250,000?"},
                      {"analysis_mode", "full"}}
                     .dump();
      req.set_header("Content-Type", "application/json");
      req.content_receiver = [this](const char* data, std::size_t size, std::uint64_t, std::uint64_t) {
        std::lock_guard lock(mutex_);
        received_.append(data, size);
        return true;
      };
      ended_cleanly_ = static_cast<bool>(client.send(req));
    });
  }
  ~Listener() { join(); }
  void join() {
    if (thread_.joinable()) thread_.join();
  }

  // The analysis id once the first event has arrived (empty after the wait).
  std::string wait_for_id() {
    for (int i = 0; i < 300; ++i) {
      {
        std::lock_guard lock(mutex_);
        const auto at = received_.find("\"analysis_id\":\"");
        if (at != std::string::npos) {
          const auto start = at + 15;
          const auto end = received_.find('"', start);
          if (end != std::string::npos) return received_.substr(start, end - start);
        }
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return {};
  }

  std::string received() {
    std::lock_guard lock(mutex_);
    return received_;
  }
  bool ended_cleanly() const { return ended_cleanly_; }

 private:
  std::thread thread_;
  std::mutex mutex_;
  std::string received_;
  std::atomic<bool> ended_cleanly_{false};
};

json last_event(const std::string& body) {
  const auto at = body.rfind("data: ");
  if (at == std::string::npos) return nullptr;
  const auto end = body.find("\n\n", at);
  return json::parse(body.substr(at + 6, end == std::string::npos ? std::string::npos : end - at - 6), nullptr, false);
}

std::string login(int port) {
  httplib::Client client("127.0.0.1", port);
  auto res = client.Post("/auth/login", json{{"username", "ada"}, {"password", ServerProcess::kPassword}}.dump(),
                         "application/json");
  return res && res->status == 200 ? json::parse(res->body).value("access_token", "") : "";
}

// After a restart on the same data: the run is in the history as interrupted, and reads so.
void expect_listed_as_interrupted(const fs::path& dir, const std::string& id) {
  testing::TestServer after({.data_dir = dir});
  const auto token = after.login("ada");
  auto client = after.client();
  const httplib::Headers auth = {{"Authorization", "Bearer " + token}};
  auto history = client.Get("/history", auth);
  ASSERT_TRUE(history);
  const auto page = json::parse(history->body);
  ASSERT_EQ(page["total"], 1) << history->body;
  EXPECT_EQ(page["items"][0]["id"], id);
  EXPECT_EQ(page["items"][0]["status"], "interrupted");
  EXPECT_NE(page["items"][0]["final_output_snippet"].get<std::string>().find("Interrupted"), std::string::npos);
  auto entry = client.Get("/history/" + id, auth);
  ASSERT_TRUE(entry);
  EXPECT_EQ(json::parse(entry->body)["status"], "interrupted");
  auto record = client.Get("/analysis/" + id, auth);
  ASSERT_TRUE(record);
  ASSERT_EQ(record->status, 200);
  EXPECT_EQ(json::parse(record->body)["termination_reason"], "interrupted");
}

TEST(Shutdown, SigtermEndsARunWithAnErrorEventAndItReadsAsInterrupted) {
  const auto dir = fresh_dir();
  ServerProcess::add_user(SAGEWELL_SERVER_BINARY, dir, "ada", "client");
  std::string id;
  {
    // Realistic pacing keeps the run's events coming for many seconds; the stop gives it a moment.
    ServerProcess server(SAGEWELL_SERVER_BINARY, dir, {"--pacing", "realistic", "--shutdown-grace", "300"});
    Listener listener(server.port(), login(server.port()));
    id = listener.wait_for_id();
    ASSERT_FALSE(id.empty());
    const auto stopped = std::chrono::steady_clock::now();
    server.signal(SIGTERM);
    listener.join();
    EXPECT_EQ(server.wait(), 0);
    EXPECT_LT(std::chrono::steady_clock::now() - stopped, std::chrono::seconds(5));
    const auto body = listener.received();
    EXPECT_TRUE(listener.ended_cleanly()) << "the stream was cut instead of ended";
    EXPECT_EQ(body.find("\"type\":\"complete\""), std::string::npos);
    const auto last = last_event(body);
    EXPECT_EQ(last["type"], "error");
    EXPECT_EQ(last["error_code"], "server_shutting_down");
    EXPECT_EQ(last["analysis_id"], id);
    EXPECT_NE(last["message"].get<std::string>().find("shutting down"), std::string::npos);
  }
  expect_listed_as_interrupted(dir, id);
  fs::remove_all(dir);
}

TEST(Shutdown, ARunCutOffBySigkillIsListedAsInterruptedAfterTheNextStart) {
  const auto dir = fresh_dir();
  ServerProcess::add_user(SAGEWELL_SERVER_BINARY, dir, "ada", "client");
  std::string id;
  {
    // A long run at a slow rate is still running when the process is killed.
    ServerProcess server(SAGEWELL_SERVER_BINARY, dir, {"--pacing", "fast", "--long-run", "20000", "--event-rate", "200"});
    Listener listener(server.port(), login(server.port()));
    id = listener.wait_for_id();
    ASSERT_FALSE(id.empty());
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    server.signal(SIGKILL);
    server.wait();
    listener.join();
    EXPECT_FALSE(listener.ended_cleanly());
  }
  expect_listed_as_interrupted(dir, id);
  fs::remove_all(dir);
}

}  // namespace
}  // namespace sagewell
