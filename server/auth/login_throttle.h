#pragma once
// Wrong sign-in attempts, counted per account and per client address in fixed windows. Once a
// key has used up its attempts, sign-ins for it are refused until its window ends, whatever the
// password; a success clears the account's count. Pure logic: the caller passes the time.
#include <chrono>
#include <cstddef>
#include <map>
#include <mutex>
#include <optional>
#include <string>

namespace sagewell {

struct ThrottleLimits {
  std::size_t per_account = 5;
  std::size_t per_address = 20;
  std::chrono::seconds window{60};
};

class LoginThrottle {
 public:
  using Clock = std::chrono::steady_clock;
  explicit LoginThrottle(ThrottleLimits limits) : limits_(limits) {}

  // Seconds until a sign-in may be tried again, or nothing when it may be tried now.
  std::optional<std::chrono::seconds> blocked(const std::string& account, const std::string& address,
                                              Clock::time_point now);
  void failed(const std::string& account, const std::string& address, Clock::time_point now);
  void succeeded(const std::string& account);

 private:
  struct Window {
    Clock::time_point start;
    std::size_t failures = 0;
  };
  std::optional<std::chrono::seconds> blocked_key(const std::string& key, std::size_t limit, Clock::time_point now);
  void count(const std::string& key, Clock::time_point now);
  void forget_expired(Clock::time_point now);

  ThrottleLimits limits_;
  std::mutex mutex_;
  std::map<std::string, Window> windows_;
};

}  // namespace sagewell
