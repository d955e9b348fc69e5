/*
 * Purges deleted history entries from a background thread: each pass turns the clock and the
 * retention into a cutoff, then the thread sleeps for the interval unless the destructor wakes it.
 */
#include "store/history_purger.h"

#include "store/history.h"

namespace sagewell {

std::int64_t system_now_ms() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(
             std::chrono::system_clock::now().time_since_epoch())
      .count();
}

// thread_ is declared last, so the lock, flag and clock exist before run() uses them.
HistoryPurger::HistoryPurger(Db& db, int retention_days, std::chrono::milliseconds interval, Clock now)
    : db_(db),
      retention_ms_(static_cast<std::int64_t>(retention_days) * 24 * 60 * 60 * 1000),
      interval_(interval),
      now_(std::move(now)),
      thread_([this] { run(); }) {}

HistoryPurger::~HistoryPurger() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  wake_.notify_all();
  thread_.join();
}

std::int64_t HistoryPurger::purge_now() { return History(db_).purge_deleted_before(now_() - retention_ms_); }

void HistoryPurger::run() {
  std::unique_lock lock(mutex_);
  while (!stopping_) {
    // The purge runs unlocked, so the destructor can set the flag meanwhile; the predicate then
    // ends the wait at once.
    lock.unlock();
    try {
      purge_now();
    } catch (const std::exception&) {
      // A busy or failing database only delays the purge to the next pass.
    }
    lock.lock();
    wake_.wait_for(lock, interval_, [this] { return stopping_; });
  }
}

}  // namespace sagewell
