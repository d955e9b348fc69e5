/*
 * Keeps one map of failure windows, shared by accounts and addresses and guarded by one mutex. A
 * caller asks blocked before checking a password, then reports the outcome through failed or
 * succeeded. The private helpers take no lock themselves, so they must be called with the mutex
 * held.
 */
#include "auth/login_throttle.h"

#include <algorithm>
#include <cctype>

namespace sagewell {
namespace {

// Bounds the table under a flood of made-up account names.
constexpr std::size_t kPruneAbove = 10'000;

// Lower-cased, so "ADA" and "ada" share one count. The prefix keeps an account named like an
// address apart from that address.
std::string account_key(const std::string& account) {
  std::string key = "account:";
  for (unsigned char c : account) key.push_back(static_cast<char>(std::tolower(c)));
  return key;
}

std::string address_key(const std::string& address) { return "address:" + address; }

}  // namespace

std::optional<std::chrono::seconds> LoginThrottle::blocked(const std::string& account, const std::string& address,
                                                           Clock::time_point now) {
  std::lock_guard lock(mutex_);
  auto by_account = blocked_key(account_key(account), limits_.per_account, now);
  auto by_address = blocked_key(address_key(address), limits_.per_address, now);
  // Both limits must have cleared before a sign-in can pass, so the longer wait is reported.
  if (by_account && by_address) return std::max(*by_account, *by_address);
  return by_account ? by_account : by_address;
}

void LoginThrottle::failed(const std::string& account, const std::string& address, Clock::time_point now) {
  std::lock_guard lock(mutex_);
  // A sweep walks the whole map, so it is put off until the table is large.
  if (windows_.size() > kPruneAbove) forget_expired(now);
  count(account_key(account), now);
  count(address_key(address), now);
}

void LoginThrottle::succeeded(const std::string& account) {
  std::lock_guard lock(mutex_);
  // The address keeps its count, so one good sign-in does not wipe out failures against other
  // accounts.
  windows_.erase(account_key(account));
}

std::optional<std::chrono::seconds> LoginThrottle::blocked_key(const std::string& key, std::size_t limit,
                                                               Clock::time_point now) {
  auto it = windows_.find(key);
  if (it == windows_.end()) return std::nullopt;
  const auto end = it->second.start + limits_.window;
  if (now >= end) {
    windows_.erase(it);
    return std::nullopt;
  }
  if (it->second.failures < limit) return std::nullopt;
  // Rounded up, so a client that waits that long is let through.
  const auto left = std::chrono::ceil<std::chrono::seconds>(end - now);
  return std::max(left, std::chrono::seconds(1));
}

void LoginThrottle::count(const std::string& key, Clock::time_point now) {
  auto& window = windows_[key];
  // A new entry has no failures yet, so its window starts now. Later failures do not move the
  // start: with a 60 second window, failures at 0, 1 and 2 seconds all expire at 60.
  if (window.failures == 0 || now >= window.start + limits_.window) window = Window{now, 0};
  ++window.failures;
}

void LoginThrottle::forget_expired(Clock::time_point now) {
  for (auto it = windows_.begin(); it != windows_.end();) {
    it = now >= it->second.start + limits_.window ? windows_.erase(it) : std::next(it);
  }
}

}  // namespace sagewell
