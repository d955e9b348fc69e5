#pragma once
// What every route handler may use: settings, the store, the token service and whether the
// server is stopping.
#include <atomic>

#include "auth/token.h"
#include "config/settings.h"
#include "http/share_counter.h"
#include "store/db.h"

namespace sagewell {

// What each account may hold at once, so that none can take what the server has for all.
struct AccountShares {
  explicit AccountShares(const Settings& s) : uploads(s.max_uploads_per_account), streams(s.max_streams_per_account) {}
  ShareCounter uploads;
  ShareCounter streams;  // analysis streams open
};

struct App {
  const Settings& settings;
  Db& db;
  const TokenService& tokens;
  // Raised when a stop begins; runs still under way then are cut off, not finished.
  const std::atomic<bool>* stopping = nullptr;
  AccountShares* shares = nullptr;

  bool is_stopping() const { return stopping != nullptr && stopping->load(); }
};

}  // namespace sagewell
