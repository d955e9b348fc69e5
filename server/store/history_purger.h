#pragma once
// The periodic task that purges history entries deleted longer ago than the retention period:
// once at start, then every interval, on its own thread until destroyed.
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

#include "store/db.h"

namespace sagewell {

class HistoryPurger {
 public:
  using Clock = std::function<std::int64_t()>;  // milliseconds since the Unix epoch

  HistoryPurger(Db& db, int retention_days, std::chrono::milliseconds interval, Clock now);
  ~HistoryPurger();
  HistoryPurger(const HistoryPurger&) = delete;
  HistoryPurger& operator=(const HistoryPurger&) = delete;

  // One purge pass at the clock's time; returns the number of entries purged.
  std::int64_t purge_now();

 private:
  void run();

  Db& db_;
  const std::int64_t retention_ms_;
  const std::chrono::milliseconds interval_;
  Clock now_;
  std::mutex mutex_;
  std::condition_variable wake_;
  bool stopping_ = false;
  std::thread thread_;
};

std::int64_t system_now_ms();

}  // namespace sagewell
