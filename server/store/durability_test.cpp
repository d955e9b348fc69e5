// What survives a crash or a careless setup: runs cut off mid-way read as interrupted, and the
// data folder, database and secret are owner-only.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <atomic>
#include <chrono>
#include <mutex>
#include <random>
#include <thread>

#include "engine/analysis_records.h"
#include "testing/test_server.h"

namespace sagewell {
namespace {

using nlohmann::json;
namespace fs = std::filesystem;

// Permission bits only, without the file type: a plain 0600 file gives 0600 and not 0100600. A
// failed stat is reported but does not end the test, and gives 0.
unsigned mode_of(const fs::path& path) {
  struct stat info {};
  EXPECT_EQ(::stat(path.c_str(), &info), 0) << path;
  return info.st_mode & 0777;
}

// Two random numbers in the name keep test runs apart. The folder itself is not created here.
fs::path fresh_dir() {
  std::random_device random;
  return fs::temp_directory_path() / ("sagewell-durability-" + std::to_string(random()) + std::to_string(random()));
}

// Two servers use one data folder in turn. The first leaves a run with a start record and no end;
// after the second has started, the run must read as interrupted. The inner scope destroys the
// first server before the second opens the same files.
TEST(Durability, ARunCutOffByACrashReadsAsInterruptedAfterRestart) {
  const auto dir = fresh_dir();
  std::string token;
  {
    testing::TestServer before({.data_dir = dir});
    before.add_user("ada", "client", "client-ada");
    // As the server leaves a run it was killed in the middle of: recorded, never finished.
    engine::record_run_start(before.runtime().db(), "ada", {"an-cut", 1'700'000'000, "Open a shop?", "Quick analysis"});
    token = before.login("ada");
    auto client = before.client();
    auto running = client.Get("/analysis/an-cut", {{"Authorization", "Bearer " + token}});
    ASSERT_TRUE(running);
    EXPECT_EQ(running->status, 409);
    EXPECT_EQ(json::parse(running->body)["status"], "running");
  }
  testing::TestServer after({.data_dir = dir});
  auto client = after.client();
  // Ada is not added again: her account must have outlived the first server for this login to
  // work.
  auto res = client.Get("/analysis/an-cut", {{"Authorization", "Bearer " + after.login("ada")}});
  ASSERT_TRUE(res);
  ASSERT_EQ(res->status, 200);
  const auto record = json::parse(res->body);
  EXPECT_EQ(record["id"], "an-cut");
  EXPECT_EQ(record["status"], "interrupted");
  EXPECT_EQ(record["termination_reason"], "interrupted");
  EXPECT_TRUE(record["recommendations"].empty());
  EXPECT_EQ(record["audit_trail"][0]["event_type"], "error");
  EXPECT_NE(record["audit_trail"][0]["details"]["error"].get<std::string>().find("stopped before"), std::string::npos);
  // Other accounts still cannot see it.
  after.add_user("bob", "client", "client-bob");
  auto other = client.Get("/analysis/an-cut", {{"Authorization", "Bearer " + after.login("bob")}});
  EXPECT_EQ(other->status, 404);
  fs::remove_all(dir);
}

// Here the run is started through the streaming route and the server is stopped while it streams.
// A listener thread collects the stream, since send blocks until it ends, while the main thread
// waits for the first bytes, reads the run's id from them and calls stop.
TEST(Durability, ARunUnderWayWhenTheServerStopsIsInterruptedNotFinished) {
  const auto dir = fresh_dir();
  std::string id;
  {
    // Realistic pacing keeps the run going for many seconds; the stop gives it a moment only.
    testing::TestServer before({.data_dir = dir, .adjust = [](Settings& s) {
                                  s.pacing = "realistic";
                                  s.shutdown_grace_ms = 200;
                                }});
    before.add_user("ada", "client", "client-ada");
    const auto token = before.login("ada");
    std::atomic<bool> streaming{false};
    std::string received;
    std::mutex received_mutex;
    std::thread listener([&] {
      auto client = before.client();
      client.set_read_timeout(60, 0);
      const json body = {{"problem_statement", "Should we open a second bakery in Lyon for $250,000?"},
                         {"analysis_mode", "full"}};
      httplib::Request req;
      req.method = "POST";
      req.path = "/analysis/run/stream";
      req.headers = {{"Authorization", "Bearer " + token}};
      req.body = body.dump();
      req.set_header("Content-Type", "application/json");
      // Runs on the listener thread for each piece received. The flag is set after the append, so
      // once the main thread sees it there is text to search; returning true keeps the stream
      // going.
      req.content_receiver = [&](const char* data, std::size_t size, std::uint64_t, std::uint64_t) {
        std::lock_guard lock(received_mutex);
        received.append(data, size);
        streaming = true;
        return true;
      };
      client.send(req);
    });
    // Waits about 200 * 50 ms = 10 s at most for the first bytes.
    for (int i = 0; i < 200 && !streaming; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(50));
    ASSERT_TRUE(streaming);
    {
      std::lock_guard lock(received_mutex);
      const auto at = received.find("\"analysis_id\":\"");
      ASSERT_NE(at, std::string::npos) << received.substr(0, 200);
      // 15 is the length of the marker searched for, with its three quotes and colon; the id runs
      // from there to the next quote.
      const auto start = at + 15;
      id = received.substr(start, received.find('"', start) - start);
    }
    // Stop comes before join: the listener returns once its stream ends, and at this pacing it is
    // the stop that ends it.
    before.runtime().stop();
    listener.join();
    std::lock_guard lock(received_mutex);
    EXPECT_EQ(received.find("\"type\":\"complete\""), std::string::npos);
    // The stream ends with an error event that says why.
    EXPECT_NE(received.find("\"error_code\":\"server_shutting_down\""), std::string::npos)
        << received.substr(received.size() > 400 ? received.size() - 400 : 0);
  }
  testing::TestServer after({.data_dir = dir});
  const auto token = after.login("ada");
  auto client = after.client();
  // In the history as interrupted, never as completed, and read back as interrupted.
  auto history = client.Get("/history", {{"Authorization", "Bearer " + token}});
  ASSERT_TRUE(history);
  const auto page = json::parse(history->body);
  // Exactly one entry: the restart must neither lose the run nor list it twice.
  ASSERT_EQ(page["total"], 1) << history->body;
  EXPECT_EQ(page["items"][0]["status"], "interrupted");
  auto res = client.Get("/analysis/" + id, {{"Authorization", "Bearer " + token}});
  ASSERT_TRUE(res);
  ASSERT_EQ(res->status, 200) << res->body;
  EXPECT_EQ(json::parse(res->body)["termination_reason"], "interrupted");
  fs::remove_all(dir);
}

TEST(Durability, DataFolderDatabaseAndSecretAreOwnerOnly) {
  testing::TestServer server;
  server.add_user("ada", "client", "client-ada");
  EXPECT_EQ(mode_of(server.data_dir()), 0700u);
  // Checked while the server is still running, so the files it keeps beside the open database are
  // covered too.
  for (const auto& entry : fs::directory_iterator(server.data_dir())) {
    EXPECT_EQ(mode_of(entry.path()), 0600u) << entry.path();  // database, its journals, the secret
  }
  EXPECT_TRUE(fs::exists(server.data_dir() / "jwt-secret"));
  EXPECT_TRUE(fs::exists(server.data_dir() / "sagewell.db"));
}

TEST(Durability, ASecretReadableByOthersIsRefused) {
  const auto dir = fresh_dir();
  fs::create_directories(dir);
  {
    std::ofstream secret(dir / "jwt-secret");
    // The same text serves both starts, so the file's mode is all that differs between refusal and
    // acceptance.
    secret << std::string(64, 'a') << "\n";
  }
  // Set explicitly, because the mode of a file made by ofstream depends on the umask.
  fs::permissions(dir / "jwt-secret", fs::perms(0644), fs::perm_options::replace);
  try {
    testing::TestServer server({.data_dir = dir});
    // FAIL returns from the test instead of throwing, so the catch below handles just what the
    // server's start threw.
    FAIL() << "started with a world-readable secret";
  } catch (const std::exception& e) {
    EXPECT_NE(std::string(e.what()).find("readable by other users"), std::string::npos) << e.what();
  }
  // Narrowed by its owner, the same secret is accepted.
  fs::permissions(dir / "jwt-secret", fs::perms(0600), fs::perm_options::replace);
  EXPECT_NO_THROW(testing::TestServer({.data_dir = dir}));
  fs::remove_all(dir);
}

}  // namespace
}  // namespace sagewell
