// Hostile clients that try to take what the server has for everyone, over loopback against the
// whole server: floods of connections from one address, readers that never read a large answer,
// one account's slow uploads, and trickling bodies.
#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <thread>
#include <vector>

#include "http/client_address.h"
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

std::string health_from(int port, const char* from) {
  RawSocket socket(port, {.from = from});
  if (!socket.connected()) return "not connected";
  socket.send("GET /health HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n");
  return status_line(socket.read_all(milliseconds(3000)));
}

double resident_mib() {
  std::ifstream in("/proc/self/status");
  std::string key;
  while (in >> key) {
    if (key == "VmRSS:") {
      double kib = 0;
      in >> kib;
      return kib / 1024.0;
    }
    std::string rest;
    std::getline(in, rest);
  }
  return 0;
}

TEST(FairShare, ShareKeysGroupAnIpv6NetworkAndUnwrapMappedAddresses) {
  namespace ip = boost::asio::ip;
  const std::pair<const char*, const char*> cases[] = {
      {"192.0.2.7", "192.0.2.7"},
      {"::ffff:192.0.2.7", "192.0.2.7"},
      {"2001:db8:1:2:aaaa::1", "2001:0db8:0001:0002::/64"},
      {"2001:db8:1:2:bbbb::9", "2001:0db8:0001:0002::/64"},
      {"2001:db8:1:3::1", "2001:0db8:0001:0003::/64"},
  };
  for (const auto& [address, key] : cases) EXPECT_EQ(share_key(ip::make_address(address)), key) << address;
}

TEST(FairShare, AFloodFromOneAddressLeavesOtherAddressesServed) {
  TestServer server({.adjust = [](Settings& s) {
    s.max_connections_per_address = 16;
    s.header_timeout_ms = 60'000;
  }});
  std::vector<std::unique_ptr<RawSocket>> flood;
  for (int i = 0; i < 16; ++i) {
    flood.push_back(std::make_unique<RawSocket>(server.port()));
    ASSERT_TRUE(flood.back()->send("GET /health HTTP/1.1\r\nHost: x\r\n"));  // never finished
  }
  std::this_thread::sleep_for(milliseconds(100));
  RawSocket one_more(server.port());
  const auto refused = one_more.read_all(milliseconds(3000));
  EXPECT_EQ(status_line(refused), "HTTP/1.1 429 Too Many Requests");
  EXPECT_EQ(answer_body(refused)["limit"], "connections_per_address");
  EXPECT_EQ(answer_body(refused)["max"], 16);
  // Other clients still get in, each with a share of its own.
  for (const char* other : {"127.0.0.2", "127.0.0.3"}) {
    EXPECT_EQ(health_from(server.port(), other), "HTTP/1.1 200 OK") << other;
  }
  // The flooding address gets its share back as its connections close.
  flood.pop_back();
  bool served = false;
  for (int i = 0; i < 50 && !served; ++i) {
    served = health_from(server.port(), "127.0.0.1") == "HTTP/1.1 200 OK";
    if (!served) std::this_thread::sleep_for(milliseconds(20));
  }
  EXPECT_TRUE(served);
}

// Readers that ask for a large answer and never read hold one piece each, not the answer.
TEST(FairShare, ReadersThatNeverReadALargeListHoldLittleMemory) {
  TestServer server({.max_body_bytes = 1 << 20, .adjust = [](Settings& s) { s.body_timeout_ms = 60'000; }});
  server.add_user("ada", "client", "client-ada");
  const auto token = server.login("ada");
  auto client = server.client();
  for (int i = 0; i < 64; ++i) {  // 4 MiB of saved data
    auto res = client.Post("/clients/client-ada/data", {{"Authorization", "Bearer " + token}},
                           json{{"label", "part " + std::to_string(i)}, {"content", std::string(64 << 10, 'a' + i % 26)}}.dump(),
                           "application/json");
    ASSERT_EQ(res->status, 201);
  }
  const auto whole = client.Get("/clients/client-ada/data", {{"Authorization", "Bearer " + token}});
  ASSERT_EQ(whole->status, 200);
  EXPECT_EQ(json::parse(whole->body).size(), 64u);
  std::this_thread::sleep_for(milliseconds(500));  // the trim after the large answers
  const double before = resident_mib();
  std::vector<std::unique_ptr<RawSocket>> stalled;
  for (int i = 0; i < 20; ++i) {
    stalled.push_back(std::make_unique<RawSocket>(server.port(), RawSocket::Options{.receive_buffer = 4096}));
    ASSERT_TRUE(stalled.back()->send("GET /clients/client-ada/data HTTP/1.1\r\nHost: x\r\nAuthorization: Bearer " +
                                     token + "\r\n\r\n"));
  }
  std::this_thread::sleep_for(milliseconds(1500));
  const double held = resident_mib() - before;
  // Whole answers would be 20 x 4 MiB (and more while they are built); a piece each is well under.
  EXPECT_LT(held, 24.0) << "held " << held << " MiB";
  const auto health = client.Get("/health");
  ASSERT_TRUE(health);
  EXPECT_EQ(health->status, 200);
}

TEST(FairShare, OneAccountsSlowUploadsLeaveOthersTheirSlots) {
  TestServer server({.adjust = [](Settings& s) {
    s.max_uploads = 4;
    s.max_uploads_per_account = 2;
    s.body_grace_ms = 60'000;
  }});
  server.add_user("ada", "client", "client-ada");
  server.add_user("bo", "client", "client-bo");
  const auto ada = server.login("ada"), bo = server.login("bo");
  auto head = [&](const std::string& token, const std::string& client, std::size_t length) {
    return "POST /clients/" + client + "/data/upload HTTP/1.1\r\nHost: x\r\nAuthorization: Bearer " + token +
           "\r\nContent-Type: multipart/form-data; boundary=B\r\nContent-Length: " + std::to_string(length) + "\r\n\r\n";
  };
  const std::string start = "--B\r\nContent-Disposition: form-data; name=\"file\"; filename=\"a.txt\"\r\n\r\n";
  std::vector<std::unique_ptr<RawSocket>> slow;
  for (int i = 0; i < 2; ++i) {
    slow.push_back(std::make_unique<RawSocket>(server.port()));
    ASSERT_TRUE(slow.back()->send(head(ada, "client-ada", 100'000) + start + "the start"));
  }
  std::this_thread::sleep_for(milliseconds(200));
  {
    RawSocket third(server.port());
    ASSERT_TRUE(third.send(head(ada, "client-ada", 100'000) + start));
    const auto answer = third.read_all(milliseconds(3000));
    EXPECT_EQ(status_line(answer), "HTTP/1.1 429 Too Many Requests");
    EXPECT_EQ(answer_body(answer)["limit"], "uploads_per_account");
    EXPECT_EQ(answer_body(answer)["max"], 2);
  }
  // Another account, from another address, uploads at once.
  const std::string body = start + "bo's notes\r\n--B--\r\n";
  RawSocket other(server.port(), {.from = "127.0.0.2"});
  ASSERT_TRUE(other.send(head(bo, "client-bo", body.size()) + body));
  const auto saved = other.read_all(milliseconds(3000));
  EXPECT_EQ(status_line(saved), "HTTP/1.1 201 Created");
  EXPECT_EQ(answer_body(saved)["content"], "bo's notes");
}

// After the grace, a body must keep the minimum rate: a trickle is cut, a slow but steady upload
// that takes many times the grace gets through.
TEST(FairShare, BodiesAreHeldToAMinimumRateAfterTheirGrace) {
  TestServer server({.adjust = [](Settings& s) {
    s.body_grace_ms = 400;
    s.min_body_rate = 64 << 10;
  }});
  server.add_user("ada", "client", "client-ada");
  const auto token = server.login("ada");
  const std::string start = "--B\r\nContent-Disposition: form-data; name=\"file\"; filename=\"a.txt\"\r\n\r\n";
  const std::string end = "\r\n--B--\r\n";
  auto head = [&](std::size_t length) {
    return "POST /clients/client-ada/data/upload HTTP/1.1\r\nHost: x\r\nAuthorization: Bearer " + token +
           "\r\nConnection: close\r\nContent-Type: multipart/form-data; boundary=B\r\nContent-Length: " +
           std::to_string(length) + "\r\n\r\n";
  };
  {
    RawSocket trickle(server.port());
    ASSERT_TRUE(trickle.send(head(start.size() + 100'000 + end.size()) + start));
    const auto began = std::chrono::steady_clock::now();
    std::string answer;
    for (int i = 0; i < 40 && answer.empty(); ++i) {
      trickle.send(std::string(100, 'x'));  // 1 KB/s
      answer = trickle.read_all(milliseconds(100));
    }
    EXPECT_EQ(status_line(answer), "HTTP/1.1 408 Request Timeout");
    EXPECT_LT(std::chrono::steady_clock::now() - began, milliseconds(2000));
  }
  {
    // 600 KB at about 200 KB/s: several times the grace, always above the rate.
    const std::size_t size = 600'000;
    RawSocket steady(server.port());
    ASSERT_TRUE(steady.send(head(start.size() + size + end.size()) + start));
    const std::string slice(20'000, 's');
    for (std::size_t sent = 0; sent < size; sent += slice.size()) {
      ASSERT_TRUE(steady.send(slice));
      std::this_thread::sleep_for(milliseconds(100));
    }
    ASSERT_TRUE(steady.send(end));
    const auto answer = steady.read_all(milliseconds(5000));
    EXPECT_EQ(status_line(answer), "HTTP/1.1 201 Created") << answer.substr(0, 300);
  }
}

}  // namespace
}  // namespace sagewell
