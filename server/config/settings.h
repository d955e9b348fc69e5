#pragma once
// Run-time settings of the reference server: command-line flags over environment over defaults.
#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "engine/scenario.h"
#include "sources/web_fetch.h"

namespace sagewell {

enum class LogLevel { error = 0, warn = 1, info = 2, debug = 3 };

struct Settings {
  std::string host = "127.0.0.1";
  int port = 8787;  // 0 picks a free port
  std::filesystem::path data_dir;
  int token_lifetime_seconds = 3600;
  std::filesystem::path secret_file;  // empty: <data_dir>/jwt-secret
  LogLevel log_level = LogLevel::info;
  std::size_t max_body_bytes = 16 << 20;  // room for an analysis carrying hundreds of saved texts
  std::size_t max_upload_bytes = 20 << 20;  // one uploaded file, apart from the JSON body limit
  std::string pacing = "realistic";  // "fast" for tests
  bool test_faults = false;          // per-request fault injection, tests only
  int history_retention_days = 90;   // deleted history entries are purged after this many days
  engine::Scenario scenario;         // forced cases and the long run, for tests, demos and benchmarks
  int event_rate = 0;                // events per second instead of the pacing; 0: the pacing decides
  int threads = 16;                  // worker threads for route handlers and stream producers
  std::size_t thread_stack_bytes = 8 << 20;  // stack of each worker thread
  std::size_t max_uploads = 8;       // upload bodies read at once (each holds a worker)
  std::size_t max_uploads_per_account = 2;
  std::size_t max_uploads_per_address = 4;
  int header_timeout_ms = 10'000;    // to receive a request head, also while idle between requests
  int body_timeout_ms = 30'000;      // to deliver each piece of an answer to a client
  // A body may take this long; from then on it must have kept up with the minimum rate.
  int body_grace_ms = 10'000;
  std::size_t min_body_rate = 64 << 10;  // bytes per second
  std::size_t max_connections = 512; // open connections; more are answered 503 and closed
  std::size_t max_connections_per_address = 128;  // more from one address are answered 429
  std::size_t max_streams_per_account = 8;        // analysis streams open at once per account
  // Saved client data: one entry's content and label, and an account's whole store.
  std::size_t max_entry_bytes = 2 << 20;
  std::size_t max_label_bytes = 1024;
  std::size_t max_account_data_bytes = 8 << 20;
  std::size_t max_account_entries = 500;
  // The context texts of one analysis together (the saved data and the pasted context).
  std::size_t max_context_bytes = 10 << 20;
  int shutdown_grace_ms = 5'000;     // answers under way may finish this long after a stop
  std::size_t hash_concurrency = 2;  // password checks at once (each takes 64 MiB)
  std::size_t login_attempts_per_account = 5;   // wrong sign-ins per window before 429
  std::size_t login_attempts_per_address = 20;
  int login_window_seconds = 60;
  sources::FetchOptions source_fetch;  // web source fetches: time and size caps (test hooks inside)

  std::filesystem::path resolved_secret_file() const;
};

struct SettingsParse {
  std::optional<Settings> settings;
  std::string error;     // set when parsing failed
  bool help = false;     // --help was given
};

using EnvLookup = std::optional<std::string> (*)(const char* name);
std::optional<std::string> process_env(const char* name);

// Parses the flags of `serve` (args exclude the program and command names).
SettingsParse parse_settings(const std::vector<std::string>& args, EnvLookup env = process_env);
std::filesystem::path default_data_dir(EnvLookup env = process_env);
std::string settings_help();
std::optional<LogLevel> parse_log_level(const std::string& text);

}  // namespace sagewell
