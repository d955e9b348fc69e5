#pragma once
// Fair shares: how many of something (connections, uploads, streams) each holder (a client
// address, an account) has at once, up to a limit per holder, so that no single holder can take
// what the server has for everyone.
#include <cstddef>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>
#include <utility>

namespace sagewell {

class ShareCounter {
 public:
  // Gives its share back when it goes away.
  class Lease {
   public:
    Lease(ShareCounter& counter, std::string key) : counter_(&counter), key_(std::move(key)) {}
    Lease(Lease&& other) noexcept : counter_(std::exchange(other.counter_, nullptr)), key_(std::move(other.key_)) {}
    Lease& operator=(Lease&& other) noexcept {
      if (this != &other) {
        reset();
        counter_ = std::exchange(other.counter_, nullptr);
        key_ = std::move(other.key_);
      }
      return *this;
    }
    Lease(const Lease&) = delete;
    Lease& operator=(const Lease&) = delete;
    ~Lease() { reset(); }
    void reset() {
      if (auto* counter = std::exchange(counter_, nullptr)) counter->release(key_);
    }

   private:
    ShareCounter* counter_;
    std::string key_;
  };

  explicit ShareCounter(std::size_t limit) : limit_(limit) {}
  ShareCounter(const ShareCounter&) = delete;
  ShareCounter& operator=(const ShareCounter&) = delete;

  std::size_t limit() const { return limit_; }

  // A share for `key`, or nothing when it holds its limit already.
  std::optional<Lease> acquire(const std::string& key) {
    std::lock_guard lock(mutex_);
    auto& held = held_[key];
    if (held >= limit_) return std::nullopt;
    ++held;
    return Lease(*this, key);
  }

  std::size_t held(const std::string& key) const {
    std::lock_guard lock(mutex_);
    auto it = held_.find(key);
    return it == held_.end() ? 0 : it->second;
  }

 private:
  void release(const std::string& key) {
    std::lock_guard lock(mutex_);
    auto it = held_.find(key);
    if (it == held_.end()) return;
    if (--it->second == 0) held_.erase(it);  // the table holds current holders only
  }

  std::size_t limit_;
  mutable std::mutex mutex_;
  std::unordered_map<std::string, std::size_t> held_;
};

}  // namespace sagewell
