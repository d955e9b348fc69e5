#pragma once
// One running reference server: store opened and migrated, catalogue seeded, secret loaded,
// routes registered, HTTP listening.
#include <filesystem>
#include <memory>
#include <string>

#include "app.h"
#include "http/http_server.h"
#include "http/routes_table.h"
#include "store/history_purger.h"

namespace sagewell {

class Runtime {
 public:
  // Opens <data_dir>/sagewell.db (created when missing) and prepares everything; throws on failure.
  Runtime(Settings settings, const std::filesystem::path& seed_file);
  ~Runtime();

  // Binds the listening socket; returns the port (useful with port 0). Throws naming the reason
  // when it cannot bind.
  int bind();
  // Serves until stop() has completed; call bind() first.
  void serve();
  // Graceful: answers under way may finish within the shutdown grace period.
  void stop();
  bool running() const { return http_ && http_->running(); }
  std::string address() const;

  App& app() { return *app_; }
  Db& db() { return *db_; }

 private:
  Settings settings_;
  std::unique_ptr<Db> db_;
  std::unique_ptr<TokenService> tokens_;
  std::unique_ptr<AccountShares> shares_;
  std::unique_ptr<App> app_;
  std::unique_ptr<HistoryPurger> history_purger_;
  Routes routes_;  // filled before the server starts, read-only afterwards
  std::unique_ptr<HttpServer> http_;
  int port_ = 0;
  std::atomic<bool> stopping_{false};
};

void log_line(LogLevel level, LogLevel threshold, const std::string& text);

}  // namespace sagewell
