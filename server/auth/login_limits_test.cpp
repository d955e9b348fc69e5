// Wrong sign-in attempts are throttled per account and per address; password checks run a few
// at a time.
#include <gtest/gtest.h>

#include <atomic>
#include <nlohmann/json.hpp>
#include <thread>
#include <vector>

#include "auth/hash_gate.h"
#include "auth/login_throttle.h"
#include "testing/test_server.h"

namespace sagewell {
namespace {

using nlohmann::json;
using std::chrono::seconds;

TEST(LoginThrottle, LocksAKeyForTheRestOfItsWindowAndNoLonger) {
  LoginThrottle throttle({.per_account = 3, .per_address = 5, .window = seconds(60)});
  const auto t0 = LoginThrottle::Clock::time_point{} + seconds(1000);
  for (int i = 0; i < 3; ++i) {
    EXPECT_FALSE(throttle.blocked("ada", "10.0.0.1", t0 + seconds(i)));
    throttle.failed("ada", "10.0.0.1", t0 + seconds(i));
  }
  // Locked until 60 s after the first failure, also for the right password and other addresses.
  EXPECT_EQ(throttle.blocked("ada", "10.0.0.2", t0 + seconds(10)), seconds(50));
  EXPECT_EQ(throttle.blocked("ADA", "10.0.0.1", t0 + seconds(59)), seconds(1));
  EXPECT_FALSE(throttle.blocked("ada", "10.0.0.2", t0 + seconds(60)));
  // Other accounts from the same address are only stopped by the address's own limit.
  EXPECT_FALSE(throttle.blocked("bob", "10.0.0.1", t0 + seconds(10)));
  throttle.failed("bob", "10.0.0.1", t0 + seconds(11));
  throttle.failed("cy", "10.0.0.1", t0 + seconds(12));
  EXPECT_TRUE(throttle.blocked("dee", "10.0.0.1", t0 + seconds(13)));
  EXPECT_FALSE(throttle.blocked("dee", "10.0.0.9", t0 + seconds(13)));
  // A success clears the account's count.
  throttle.failed("eve", "10.0.0.3", t0);
  throttle.succeeded("eve");
  throttle.failed("eve", "10.0.0.3", t0 + seconds(1));
  throttle.failed("eve", "10.0.0.3", t0 + seconds(2));
  EXPECT_FALSE(throttle.blocked("eve", "10.0.0.3", t0 + seconds(3)));
}

TEST(HashGate, RunsAFewAtOnceLetsAFewWaitAndRefusesTheRest) {
  HashGate gate(1, 1, std::chrono::milliseconds(2000));
  auto first = gate.enter();
  ASSERT_TRUE(first);
  std::atomic<bool> waiter_done{false};
  std::thread waiter([&] {
    auto turn = gate.enter();  // waits for the first turn to end
    waiter_done = turn.has_value();
  });
  while (gate.waiting() == 0) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  EXPECT_FALSE(gate.enter());  // one runs, one waits: a third is refused at once
  first.reset();
  waiter.join();
  EXPECT_TRUE(waiter_done);
  HashGate impatient(1, 4, std::chrono::milliseconds(20));
  auto held = impatient.enter();
  EXPECT_FALSE(impatient.enter());  // the wait runs out
}

TEST(LoginLimits, WrongPasswordsAreAnsweredWith429AndRetryAfter) {
  testing::TestServer server({.adjust = [](Settings& s) {
    s.login_attempts_per_account = 3;
    s.login_attempts_per_address = 100;
  }});
  server.add_user("ada", "client", "client-ada");
  server.add_user("bob", "client", "client-bob");
  auto client = server.client();
  const auto attempt = [&](const std::string& user, const std::string& password) {
    return client.Post("/auth/login", json{{"username", user}, {"password", password}}.dump(), "application/json");
  };
  for (int i = 0; i < 3; ++i) EXPECT_EQ(attempt("ada", "wrong password")->status, 401);
  auto refused = attempt("ada", testing::TestServer::kPassword);
  ASSERT_TRUE(refused);
  EXPECT_EQ(refused->status, 429);
  const auto retry = std::stoi(refused->get_header_value("Retry-After"));
  EXPECT_GE(retry, 1);
  EXPECT_LE(retry, 60);
  const auto body = json::parse(refused->body);
  EXPECT_EQ(body["error_code"], "login_throttled");
  EXPECT_NE(body["detail"].get<std::string>().find("too many failed sign-in attempts"), std::string::npos);
  // Made-up accounts count too, and another account is not affected.
  for (int i = 0; i < 3; ++i) EXPECT_EQ(attempt("nobody", "x")->status, 401);
  EXPECT_EQ(attempt("nobody", "x")->status, 429);
  EXPECT_EQ(attempt("bob", testing::TestServer::kPassword)->status, 200);
}

}  // namespace
}  // namespace sagewell
