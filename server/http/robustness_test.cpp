// Hostile clients against the whole server over loopback: deep nesting, oversized and lying
// bodies, idle and trickling connections, connection floods, a taken port, and stopping with
// connections open.
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <thread>
#include <vector>

#include "testing/raw_socket.h"
#include "testing/test_server.h"

namespace sagewell {
namespace {

using nlohmann::json;
using std::chrono::milliseconds;
using testing::RawSocket;
using testing::TestServer;

using testing::answer_body;
using testing::status_line;

// Health answered over a fresh connection, and how long it took.
std::pair<bool, milliseconds> timed_health(TestServer& server) {
  const auto start = std::chrono::steady_clock::now();
  auto client = server.client();
  client.set_connection_timeout(5, 0);
  client.set_read_timeout(5, 0);
  auto res = client.Get("/health");
  return {res && res->status == 200,
          std::chrono::duration_cast<milliseconds>(std::chrono::steady_clock::now() - start)};
}

TEST(Robustness, DeeplyNestedBodiesAreRefusedWithAClearError) {
  TestServer server;
  server.add_user("ada", "client", "client-ada");
  const auto token = server.login("ada");
  // About 100 KB of nesting inside one field of an otherwise valid request.
  const std::string deep = std::string(50'000, '[') + std::string(50'000, ']');
  const std::string analysis = R"({"problem_statement": "Open a shop?", "context_documents": )" + deep + "}";
  auto client = server.client();
  auto res = client.Post("/analysis/run/stream", {{"Authorization", "Bearer " + token}}, analysis, "application/json");
  ASSERT_TRUE(res);
  EXPECT_EQ(res->status, 400);
  EXPECT_NE(json::parse(res->body)["detail"].get<std::string>().find("nested too deeply"), std::string::npos);

  const std::string deep_object = R"({"username": )" + std::string(20'000, '{') + "}";
  auto login = client.Post("/auth/login", deep_object, "application/json");
  ASSERT_TRUE(login);
  EXPECT_EQ(login->status, 400);
  // Brackets inside strings are text, not nesting.
  const json bracketed = {{"username", std::string(5'000, '[')}, {"password", "x"}};
  auto text = client.Post("/auth/login", bracketed.dump(), "application/json");
  ASSERT_TRUE(text);
  EXPECT_EQ(text->status, 401);
  EXPECT_TRUE(timed_health(server).first);
}

TEST(Robustness, BodiesOverTheLimitAreRefusedWhateverTheirFraming) {
  TestServer server({.max_body_bytes = 64 * 1024});
  {
    // Chunked: the limit holds although no length was announced.
    RawSocket socket(server.port());
    ASSERT_TRUE(socket.send("POST /auth/login HTTP/1.1\r\nHost: x\r\nContent-Type: application/json\r\n"
                            "Transfer-Encoding: chunked\r\n\r\n"));
    const std::string chunk = "4000\r\n" + std::string(0x4000, 'a') + "\r\n";
    for (int i = 0; i < 2048 && socket.send(chunk); ++i) {
    }
    const auto answer = socket.read_all(milliseconds(5000));
    EXPECT_EQ(status_line(answer), "HTTP/1.1 413 Payload Too Large");
    EXPECT_EQ(answer_body(answer)["detail"], "request body too large");
  }
  const std::pair<const char*, const char*> lies[] = {
      {"Content-Length: 1000000000000000000\r\n", "HTTP/1.1 413 Payload Too Large"},
      {"Content-Length: -5\r\n", "HTTP/1.1 400 Bad Request"},
      {"Content-Length: 12\r\nContent-Length: 13\r\n", "HTTP/1.1 400 Bad Request"},
  };
  for (const auto& [header, expected] : lies) {
    RawSocket socket(server.port());
    const auto start = std::chrono::steady_clock::now();
    ASSERT_TRUE(socket.send(std::string("POST /auth/login HTTP/1.1\r\nHost: x\r\n") + header + "\r\n"));
    EXPECT_EQ(status_line(socket.read_all(milliseconds(5000))), expected) << header;
    EXPECT_LT(std::chrono::steady_clock::now() - start, milliseconds(2000)) << header;
  }
  {
    // A body without a length is no body: the request is answered at once.
    RawSocket socket(server.port());
    ASSERT_TRUE(socket.send("POST /auth/login HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n{\"username\""));
    EXPECT_EQ(status_line(socket.read_all(milliseconds(5000))), "HTTP/1.1 400 Bad Request");
  }
}

// Idle, half-sent and trickling connections are closed at the header deadline and never keep
// the server from answering others.
TEST(Robustness, IdleAndTricklingConnectionsMeetTheHeaderDeadline) {
  TestServer server({.adjust = [](Settings& s) { s.header_timeout_ms = 400; }});
  std::vector<std::unique_ptr<RawSocket>> idle;
  for (int i = 0; i < 64; ++i) {
    idle.push_back(std::make_unique<RawSocket>(server.port()));
    ASSERT_TRUE(idle.back()->send("GET /health HTTP/1.1\r\nHost: x\r\n"));
  }
  RawSocket trickler(server.port());
  ASSERT_TRUE(trickler.send("GET /health HTTP/1.1\r\n"));
  const auto [answered, took] = timed_health(server);
  EXPECT_TRUE(answered);
  EXPECT_LT(took, milliseconds(1000));
  // One header line every 100 ms does not extend the deadline.
  bool trickle_cut = false;
  for (int i = 0; i < 20 && !trickle_cut; ++i) {
    trickle_cut = !trickler.send("X-Slow: " + std::to_string(i) + "\r\n") || trickler.closed_by_peer(milliseconds(100));
  }
  EXPECT_TRUE(trickle_cut);
  for (auto& socket : idle) EXPECT_TRUE(socket->closed_by_peer(milliseconds(2000)));
}

TEST(Robustness, ConnectionsBeyondTheBoundAreTurnedAwayNotQueued) {
  TestServer server({.adjust = [](Settings& s) { s.max_connections = 8; }});
  std::vector<std::unique_ptr<RawSocket>> held;
  for (int i = 0; i < 8; ++i) {
    held.push_back(std::make_unique<RawSocket>(server.port()));
    ASSERT_TRUE(held.back()->send("GET /health HTTP/1.1\r\nHost: x\r\n\r\n"));
    ASSERT_NE(held.back()->read_all(milliseconds(300)).find("200 OK"), std::string::npos);
  }
  RawSocket extra(server.port());
  extra.send("GET /health HTTP/1.1\r\nHost: x\r\n\r\n");
  const auto answer = extra.read_all(milliseconds(3000));
  EXPECT_EQ(status_line(answer), "HTTP/1.1 503 Service Unavailable");
  EXPECT_NE(answer.find("Retry-After: 1"), std::string::npos);
  held.clear();
  bool recovered = false;
  for (int i = 0; i < 50 && !recovered; ++i) {
    recovered = timed_health(server).first;
    if (!recovered) std::this_thread::sleep_for(milliseconds(20));
  }
  EXPECT_TRUE(recovered);
}

// Upload bodies are read by their handler while they arrive: their limit holds on chunked bodies
// too, a stalled one is cut once its grace is over, and only a few are read at once.
TEST(Robustness, UploadsAreBoundedInSizeTimeAndNumber) {
  TestServer server({.max_upload_bytes = 64 * 1024, .adjust = [](Settings& s) {
                       s.body_grace_ms = 1500;
                       s.max_uploads = 1;
                     }});
  server.add_user("ada", "client", "client-ada");
  const auto token = server.login("ada");
  const std::string head = "POST /clients/client-ada/data/upload HTTP/1.1\r\nHost: x\r\nAuthorization: Bearer " +
                           token + "\r\nContent-Type: multipart/form-data; boundary=B\r\n";
  const std::string part = "--B\r\nContent-Disposition: form-data; name=\"note\"\r\n\r\n";
  {
    // A part the handler reads past still counts: the transport limit (file and framing) holds.
    RawSocket socket(server.port());
    ASSERT_TRUE(socket.send(head + "Transfer-Encoding: chunked\r\n\r\n"));
    socket.send("3c\r\n" + part + std::string(0x3c - part.size(), 'a') + "\r\n");
    const std::string chunk = "4000\r\n" + std::string(0x4000, 'a') + "\r\n";
    for (int i = 0; i < 256 && socket.send(chunk); ++i) {
    }
    const auto answer = socket.read_all(milliseconds(5000));
    EXPECT_EQ(status_line(answer), "HTTP/1.1 413 Payload Too Large");
    EXPECT_EQ(answer_body(answer)["detail"], "request body too large");
  }
  RawSocket stalled(server.port());
  ASSERT_TRUE(stalled.send(head + "Content-Length: 5000\r\n\r\n" + part + "only the start"));
  std::this_thread::sleep_for(milliseconds(200));
  {
    RawSocket second(server.port());
    ASSERT_TRUE(second.send(head + "Content-Length: 5000\r\n\r\n" + part));
    const auto answer = second.read_all(milliseconds(3000));
    EXPECT_EQ(status_line(answer), "HTTP/1.1 503 Service Unavailable");
    EXPECT_NE(answer_body(answer)["detail"].get<std::string>().find("too many uploads"), std::string::npos);
  }
  EXPECT_TRUE(timed_health(server).first);  // a stalled upload holds one worker, not the server
  const auto answer = stalled.read_all(milliseconds(5000));
  EXPECT_EQ(status_line(answer), "HTTP/1.1 408 Request Timeout");
  // The slot is free again: a whole upload goes through.
  const std::string body = part + "x\r\n--B\r\nContent-Disposition: form-data; name=\"file\"; filename=\"a.txt\"\r\n\r\n"
                                  "after the stall\r\n--B--\r\n";
  RawSocket last(server.port());
  ASSERT_TRUE(last.send(head + "Connection: close\r\nContent-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body));
  const auto saved = last.read_all(milliseconds(5000));
  EXPECT_EQ(status_line(saved), "HTTP/1.1 201 Created");
  EXPECT_EQ(answer_body(saved)["content"], "after the stall");
}

TEST(Robustness, ASecondServerOnATakenPortFailsNamingTheReason) {
  TestServer first;
  Settings settings;
  settings.host = "127.0.0.1";
  settings.port = first.port();
  settings.data_dir = first.data_dir() / "second";
  settings.log_level = LogLevel::error;
  Runtime second(settings, SAGEWELL_SEED_FILE);
  try {
    second.bind();
    FAIL() << "bound a port that is in use";
  } catch (const std::exception& e) {
    EXPECT_NE(std::string(e.what()).find("address already in use"), std::string::npos) << e.what();
    EXPECT_NE(std::string(e.what()).find(std::to_string(first.port())), std::string::npos) << e.what();
  }
  EXPECT_TRUE(timed_health(first).first);
}

TEST(Robustness, StopClosesIdleConnectionsAndEndsWithinTheGracePeriod) {
  auto server = std::make_unique<TestServer>(testing::TestServerOptions{.adjust = [](Settings& s) {
    s.shutdown_grace_ms = 300;
    s.header_timeout_ms = 60'000;
  }});
  std::vector<std::unique_ptr<RawSocket>> open;
  for (int i = 0; i < 16; ++i) {
    open.push_back(std::make_unique<RawSocket>(server->port()));
    open.back()->send("GET /health HTTP/1.1\r\n");
  }
  const auto start = std::chrono::steady_clock::now();
  server.reset();  // stops, waits for the serving thread, removes the data folder
  EXPECT_LT(std::chrono::steady_clock::now() - start, milliseconds(3000));
  for (auto& socket : open) EXPECT_TRUE(socket->closed_by_peer(milliseconds(1000)));
}

}  // namespace
}  // namespace sagewell
