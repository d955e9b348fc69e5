#pragma once
// What every route handler may use: settings, the store and the token service.
#include "auth/token.h"
#include "config/settings.h"
#include "store/db.h"

namespace sagewell {

struct App {
  const Settings& settings;
  Db& db;
  const TokenService& tokens;
};

}  // namespace sagewell
