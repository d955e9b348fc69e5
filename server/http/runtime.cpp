/*
 * Assembles the server from its settings and controls its life: storage first, then the services
 * built on it, the routes, and last the HTTP server with its logging and failure callbacks. bind()
 * must come before address() means anything, since it stores the port; serve() hands control to
 * the HTTP server and stop() ends it. The stopping flag is shared with the application by pointer,
 * so handlers can see a shutdown.
 */
#include "http/runtime.h"

#include <ctime>
#include <iostream>
#include <mutex>

#include "auth/secret.h"
#include "engine/analysis_records.h"
#include "http/json_response.h"
#include "routes/routes.h"
#include "store/catalogue.h"
#include "store/files.h"
#include "store/migrations.h"

namespace sagewell {
namespace {

const char* level_name(LogLevel level) {
  switch (level) {
    case LogLevel::error: return "error";
    case LogLevel::warn: return "warn";
    case LogLevel::info: return "info";
    case LogLevel::debug: return "debug";
  }
  return "info";
}

TransportLimits limits_of(const Settings& s) {
  TransportLimits limits;
  limits.max_body_bytes = s.max_body_bytes;
  limits.header_timeout = std::chrono::milliseconds(s.header_timeout_ms);
  limits.body_grace = std::chrono::milliseconds(s.body_grace_ms);
  limits.min_body_rate = s.min_body_rate;
  // The write timeout is taken from body_timeout_ms; there is no separate setting for it here.
  limits.write_timeout = std::chrono::milliseconds(s.body_timeout_ms);
  limits.max_connections = s.max_connections;
  limits.max_connections_per_address = s.max_connections_per_address;
  limits.max_uploads_per_address = s.max_uploads_per_address;
  limits.shutdown_grace = std::chrono::milliseconds(s.shutdown_grace_ms);
  limits.worker_threads = s.threads;
  limits.worker_stack_bytes = s.thread_stack_bytes;
  // The file and its multipart framing.
  limits.max_upload_body_bytes = s.max_upload_bytes + (1 << 20);
  limits.max_uploads = s.max_uploads;
  return limits;
}

}  // namespace

void log_line(LogLevel level, LogLevel threshold, const std::string& text) {
  // Levels compare by their enum order, where a greater value is more verbose; a threshold of warn
  // lets error and warn through.
  if (level > threshold) return;
  static std::mutex mutex;
  std::time_t now = std::time(nullptr);
  char stamp[32];
  std::strftime(stamp, sizeof stamp, "%Y-%m-%dT%H:%M:%SZ", std::gmtime(&now));
  // Held while the line is written, so lines from different threads do not mix.
  std::lock_guard lock(mutex);
  std::cerr << stamp << ' ' << level_name(level) << ' ' << text << '\n';
}

// The order matters: the directory must exist before the database opens in it, and the schema must
// be migrated before it is seeded or queried.
Runtime::Runtime(Settings settings, const std::filesystem::path& seed_file) : settings_(std::move(settings)) {
  ensure_private_directory(settings_.data_dir);
  db_ = std::make_unique<Db>(settings_.data_dir / "sagewell.db");
  migrate(*db_);
  Catalogue(*db_).seed_if_empty(seed_file);
  // Done before the HTTP server exists, so no run started by this process can be marked by
  // mistake.
  const auto interrupted = engine::mark_interrupted_runs(*db_);
  if (interrupted > 0) {
    log_line(LogLevel::warn, settings_.log_level,
             std::to_string(interrupted) + " analysis run(s) were cut off by a stop and are marked interrupted");
  }
  tokens_ = std::make_unique<TokenService>(load_or_create_secret(settings_.resolved_secret_file()),
                                           settings_.token_lifetime_seconds);
  shares_ = std::make_unique<AccountShares>(settings_);
  // Takes a raw pointer to the shares, so they are created first and must outlive the
  // application's use of them.
  app_ = std::make_unique<App>(App{settings_, *db_, *tokens_, &stopping_, shares_.get()});
  history_purger_ = std::make_unique<HistoryPurger>(*db_, settings_.history_retention_days,
                                                    std::chrono::hours(1), system_now_ms);
  register_routes(routes_, *app_);
  const auto level = settings_.log_level;
  // One line per request at debug level; the path only (never the query, headers or body,
  // which may carry tokens or passwords).
  auto on_request = [level](const Request& req, int status, double elapsed_ms) {
    if (level < LogLevel::debug) return;
    char ms[32];
    std::snprintf(ms, sizeof ms, "%.1fms", elapsed_ms);
    log_line(LogLevel::debug, level, req.method + " " + req.path + " " + std::to_string(status) + " " + ms);
  };
  auto on_failure = [level](const Request& req, const std::string& what) {
    log_line(LogLevel::error, level, req.method + " " + req.path + ": " + what);
  };
  // A write that found the disk full answers 507 whichever route made it, until space returns.
  auto failure_answer = [level](std::exception_ptr failure, Response& res) {
    try {
      // Rethrowing is how the type inside an exception_ptr is examined. True means the response
      // has been filled in; false leaves it untouched for the caller to answer.
      std::rethrow_exception(failure);
    } catch (const StorageFull& e) {
      log_line(LogLevel::error, level, std::string("storage full: ") + e.what());
      send_storage_full(res);
      return true;
    } catch (...) {
      return false;
    }
  };
  http_ = std::make_unique<HttpServer>(routes_, limits_of(settings_), on_request, on_failure, failure_answer);
}

// The HTTP server is destroyed first, while the database, services and routes its handlers use are
// still alive.
Runtime::~Runtime() {
  stop();
  http_.reset();
}

int Runtime::bind() {
  // Keeps the port the server reports rather than the configured one, and address() is built from
  // it.
  port_ = http_->bind(settings_.host, settings_.port);
  return port_;
}

void Runtime::serve() { http_->serve(); }

void Runtime::stop() {
  // Set before the server is told to stop, so running handlers that check the flag can already see
  // it.
  stopping_ = true;
  if (http_) http_->stop();
}

std::string Runtime::address() const { return "http://" + settings_.host + ":" + std::to_string(port_); }

}  // namespace sagewell
