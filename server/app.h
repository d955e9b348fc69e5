#pragma once
// What every route handler may use: settings, the store, the token service and whether the
// server is stopping.
#include <atomic>

#include "auth/token.h"
#include "config/settings.h"
#include "store/db.h"

namespace sagewell {

struct App {
  const Settings& settings;
  Db& db;
  const TokenService& tokens;
  // Raised when a stop begins; runs still under way then are cut off, not finished.
  const std::atomic<bool>* stopping = nullptr;

  bool is_stopping() const { return stopping != nullptr && stopping->load(); }
};

}  // namespace sagewell
