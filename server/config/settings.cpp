/*
 * Turns environment variables and command-line arguments into one Settings value. parse_settings
 * starts from the defaults, then passes first the environment values and then the options to
 * apply, which checks and stores one value under its option name. Both sources therefore obey the
 * same ranges, and the command line wins. The first error ends the parsing, and the finished
 * settings are handed over only when all values were accepted. The environment is reached through
 * a lookup given by the caller; process_env is such a lookup over the real process.
 */
#include "config/settings.h"

#include <charconv>
#include <cstdlib>

namespace sagewell {
namespace {

// Accepts a decimal number only if it fills the whole text: "8080" passes, while "", "80x", " 80",
// "+80" and a number too large for long long give nullopt. Callers can then check the range before
// they narrow the value to a smaller type.
std::optional<long long> parse_integer(const std::string& text) {
  long long value = 0;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

// Applies one setting by name; returns an error text or "".
std::string apply(Settings& s, const std::string& name, const std::string& value) {
  // The last colon splits host from port, so an IPv6 host keeps its own colons: "[::1]:8787" gives
  // host "[::1]" and port 8787. Nothing is stored until the port has passed, and port 0 is allowed
  // because it asks for a free one.
  if (name == "listen") {
    auto colon = value.rfind(':');
    if (colon == std::string::npos) return "--listen expects HOST:PORT";
    auto port = parse_integer(value.substr(colon + 1));
    if (!port || *port < 0 || *port > 65535) return "--listen has an invalid port";
    s.host = value.substr(0, colon);
    s.port = static_cast<int>(*port);
  } else if (name == "data-dir") {
    s.data_dir = value;
  } else if (name == "token-lifetime") {
    auto seconds = parse_integer(value);
    // The upper bound is 365 days, 31536000 seconds, which also fits the int it is stored in.
    if (!seconds || *seconds < 60 || *seconds > 60LL * 60 * 24 * 365) {
      return "--token-lifetime expects seconds between 60 and 31536000";
    }
    s.token_lifetime_seconds = static_cast<int>(*seconds);
  } else if (name == "secret-file") {
    s.secret_file = value;
  } else if (name == "log-level") {
    // An unknown word leaves the level as it was and becomes an error, rather than falling back to
    // a default.
    auto level = parse_log_level(value);
    if (!level) return "--log-level expects error, warn, info or debug";
    s.log_level = *level;
  } else if (name == "max-body") {
    auto bytes = parse_integer(value);
    // There is a floor but no ceiling here; the check also keeps a negative number from becoming a
    // huge size_t.
    if (!bytes || *bytes < 1024) return "--max-body expects a byte count of at least 1024";
    s.max_body_bytes = static_cast<std::size_t>(*bytes);
  } else if (name == "max-upload") {
    auto bytes = parse_integer(value);
    if (!bytes || *bytes < 1024) return "--max-upload expects a byte count of at least 1024";
    s.max_upload_bytes = static_cast<std::size_t>(*bytes);
  } else if (name == "pacing") {
    // Stored as text, so these two spellings are the values the rest of the program can meet.
    if (value != "fast" && value != "realistic") return "--pacing expects fast or realistic";
    s.pacing = value;
  } else if (name == "threads") {
    auto n = parse_integer(value);
    if (!n || *n < 2 || *n > 1024) return "--threads expects a number between 2 and 1024";
    s.threads = static_cast<int>(*n);
  } else if (name == "thread-stack") {
    auto bytes = parse_integer(value);
    // 256 << 10 is 262144 and 1 << 30 is 1073741824, the same numbers the message names. Change
    // both together.
    if (!bytes || *bytes < (256 << 10) || *bytes > (1 << 30)) {
      return "--thread-stack expects a byte count between 262144 and 1073741824";
    }
    s.thread_stack_bytes = static_cast<std::size_t>(*bytes);
  } else if (name == "max-uploads") {
    auto n = parse_integer(value);
    if (!n || *n < 1 || *n > 1024) return "--max-uploads expects a number between 1 and 1024";
    s.max_uploads = static_cast<std::size_t>(*n);
  } else if (name == "max-uploads-per-account" || name == "max-uploads-per-address" ||
             name == "max-streams-per-account" || name == "max-account-entries") {
    // Four options share one range. The chain of conditions below yields the field itself, not a
    // copy, so the assignment goes straight into it. Its last branch takes whatever name is left:
    // a name added to the condition above without a branch of its own would silently set
    // max_account_entries.
    auto n = parse_integer(value);
    if (!n || *n < 1 || *n > 100'000) return "--" + name + " expects a number between 1 and 100000";
    (name == "max-uploads-per-account"   ? s.max_uploads_per_account
     : name == "max-uploads-per-address" ? s.max_uploads_per_address
     : name == "max-streams-per-account" ? s.max_streams_per_account
                                         : s.max_account_entries) = static_cast<std::size_t>(*n);
  } else if (name == "max-connections-per-address") {
    auto n = parse_integer(value);
    if (!n || *n < 1 || *n > 100'000) return "--max-connections-per-address expects a number between 1 and 100000";
    s.max_connections_per_address = static_cast<std::size_t>(*n);
  } else if (name == "max-entry" || name == "max-label" || name == "max-account-data" || name == "max-context" ||
             name == "min-body-rate") {
    // The byte-sized limits, and the minimum body rate in bytes per second, share one range from
    // 16 to 2^40. As above, the last branch, here min_body_rate, catches the name that is not
    // listed before it.
    auto bytes = parse_integer(value);
    if (!bytes || *bytes < 16 || *bytes > (1LL << 40)) return "--" + name + " expects a byte count of at least 16";
    (name == "max-entry"          ? s.max_entry_bytes
     : name == "max-label"        ? s.max_label_bytes
     : name == "max-account-data" ? s.max_account_data_bytes
     : name == "max-context"      ? s.max_context_bytes
                                  : s.min_body_rate) = static_cast<std::size_t>(*bytes);
  } else if (name == "history-retention-days") {
    auto days = parse_integer(value);
    if (!days || *days < 1 || *days > 3650) return "--history-retention-days expects 1 to 3650";
    s.history_retention_days = static_cast<int>(*days);
  } else if (name == "force") {
    // The parser writes the cases straight into s.scenario and gives back an error text only on
    // failure.
    if (auto error = engine::parse_forced_cases(value, s.scenario)) return "--force: " + *error;
  } else if (name == "long-run") {
    auto events = parse_integer(value);
    // 0 means ordinary runs and is allowed apart from the range, so 0 and 1000 pass while 1 to 999
    // are refused.
    if (!events || (*events != 0 && (*events < 1000 || *events > 1'000'000))) {
      return "--long-run expects 0 or an event count from 1000 to 1000000";
    }
    s.scenario.long_run_events = static_cast<std::size_t>(*events);
  } else if (name == "event-rate") {
    auto rate = parse_integer(value);
    // 0 is valid and leaves the speed to the pacing setting.
    if (!rate || *rate < 0 || *rate > 100'000) return "--event-rate expects 0 to 100000 events per second";
    s.event_rate = static_cast<int>(*rate);
  } else if (name == "header-timeout" || name == "body-timeout" || name == "shutdown-grace" ||
             name == "body-grace") {
    // Four durations in milliseconds, from 50 ms to one hour; shutdown_grace_ms is the branch
    // without a test of its own.
    auto ms = parse_integer(value);
    if (!ms || *ms < 50 || *ms > 3'600'000) return "--" + name + " expects milliseconds between 50 and 3600000";
    (name == "header-timeout" ? s.header_timeout_ms
     : name == "body-timeout" ? s.body_timeout_ms
     : name == "body-grace"   ? s.body_grace_ms
                              : s.shutdown_grace_ms) = static_cast<int>(*ms);
  } else if (name == "max-connections") {
    auto n = parse_integer(value);
    if (!n || *n < 4 || *n > 100'000) return "--max-connections expects a number between 4 and 100000";
    s.max_connections = static_cast<std::size_t>(*n);
  } else if (name == "hash-concurrency") {
    auto n = parse_integer(value);
    if (!n || *n < 1 || *n > 64) return "--hash-concurrency expects a number between 1 and 64";
    s.hash_concurrency = static_cast<std::size_t>(*n);
  } else if (name == "login-attempts" || name == "login-attempts-per-address") {
    auto n = parse_integer(value);
    // Both login limits have the same range, and the one condition below picks the field.
    if (!n || *n < 1 || *n > 100'000) return "--" + name + " expects a number between 1 and 100000";
    (name == "login-attempts" ? s.login_attempts_per_account : s.login_attempts_per_address) =
        static_cast<std::size_t>(*n);
  } else if (name == "login-window") {
    auto seconds = parse_integer(value);
    if (!seconds || *seconds < 1 || *seconds > 86'400) return "--login-window expects seconds between 1 and 86400";
    s.login_window_seconds = static_cast<int>(*seconds);
  } else {
    // Reached for a name from the command line that no branch knows, and also for an entry of
    // kEnvNames whose option is misspelt.
    return "unknown option --" + name;
  }
  return "";
}

// Pairs an environment variable with the option name that apply understands, without the leading
// dashes.
struct EnvName {
  const char* env;
  const char* option;
};
// Each variable goes through the same checks as its option. A new option needs a branch in apply,
// a row here and its text in settings_help. The rows are applied in this order, so with several
// bad variables the first row is the one reported. --test-faults has no row: it can be switched on
// from the command line only.
constexpr EnvName kEnvNames[] = {
    {"SAGEWELL_LISTEN", "listen"},         {"SAGEWELL_DATA_DIR", "data-dir"},
    {"SAGEWELL_TOKEN_LIFETIME", "token-lifetime"}, {"SAGEWELL_SECRET_FILE", "secret-file"},
    {"SAGEWELL_LOG_LEVEL", "log-level"},   {"SAGEWELL_MAX_BODY", "max-body"},
    {"SAGEWELL_PACING", "pacing"},         {"SAGEWELL_THREADS", "threads"},
    {"SAGEWELL_MAX_UPLOAD", "max-upload"}, {"SAGEWELL_MAX_UPLOADS", "max-uploads"},
    {"SAGEWELL_THREAD_STACK", "thread-stack"},
    {"SAGEWELL_HISTORY_RETENTION_DAYS", "history-retention-days"},
    {"SAGEWELL_FORCE", "force"},           {"SAGEWELL_LONG_RUN", "long-run"},
    {"SAGEWELL_EVENT_RATE", "event-rate"},
    {"SAGEWELL_HEADER_TIMEOUT", "header-timeout"}, {"SAGEWELL_BODY_TIMEOUT", "body-timeout"},
    {"SAGEWELL_MAX_CONNECTIONS", "max-connections"}, {"SAGEWELL_SHUTDOWN_GRACE", "shutdown-grace"},
    {"SAGEWELL_HASH_CONCURRENCY", "hash-concurrency"}, {"SAGEWELL_LOGIN_ATTEMPTS", "login-attempts"},
    {"SAGEWELL_LOGIN_ATTEMPTS_PER_ADDRESS", "login-attempts-per-address"},
    {"SAGEWELL_LOGIN_WINDOW", "login-window"},
    {"SAGEWELL_MAX_UPLOADS_PER_ACCOUNT", "max-uploads-per-account"},
    {"SAGEWELL_MAX_UPLOADS_PER_ADDRESS", "max-uploads-per-address"},
    {"SAGEWELL_MAX_CONNECTIONS_PER_ADDRESS", "max-connections-per-address"},
    {"SAGEWELL_MAX_STREAMS_PER_ACCOUNT", "max-streams-per-account"},
    {"SAGEWELL_BODY_GRACE", "body-grace"},           {"SAGEWELL_MIN_BODY_RATE", "min-body-rate"},
    {"SAGEWELL_MAX_ENTRY", "max-entry"},             {"SAGEWELL_MAX_LABEL", "max-label"},
    {"SAGEWELL_MAX_ACCOUNT_DATA", "max-account-data"},
    {"SAGEWELL_MAX_ACCOUNT_ENTRIES", "max-account-entries"},
    {"SAGEWELL_MAX_CONTEXT", "max-context"},
};

}  // namespace

// A variable that is set but empty counts as not set, so SAGEWELL_LISTEN="" keeps the default
// instead of failing in apply. The value is copied, as the text getenv points to can change when
// the environment does.
std::optional<std::string> process_env(const char* name) {
  const char* value = std::getenv(name);
  if (!value || !*value) return std::nullopt;
  return std::string(value);
}

// Exact lower-case names only; "INFO" or "warning" give nullopt, and the caller words the error.
std::optional<LogLevel> parse_log_level(const std::string& text) {
  if (text == "error") return LogLevel::error;
  if (text == "warn") return LogLevel::warn;
  if (text == "info") return LogLevel::info;
  if (text == "debug") return LogLevel::debug;
  return std::nullopt;
}

// Tries XDG_DATA_HOME, then HOME, and at last a folder relative to the working directory, for
// instance for a service that runs without a home. With HOME=/home/u the result is
// /home/u/.local/share/sagewell-server. The path is only put together here; no folder is created.
std::filesystem::path default_data_dir(EnvLookup env) {
  if (auto xdg = env("XDG_DATA_HOME")) return std::filesystem::path(*xdg) / "sagewell-server";
  if (auto home = env("HOME")) {
    return std::filesystem::path(*home) / ".local" / "share" / "sagewell-server";
  }
  return std::filesystem::path("sagewell-data");
}

// Worked out on each call rather than stored, so the default follows the final data_dir whatever
// order --data-dir and --secret-file came in.
std::filesystem::path Settings::resolved_secret_file() const {
  return secret_file.empty() ? data_dir / "jwt-secret" : secret_file;
}

// Expects the options alone: a bare word such as "serve" is reported as an unexpected argument.
// The caller has to look at help and error before settings, because s is copied into the result
// only at the very end.
SettingsParse parse_settings(const std::vector<std::string>& args, EnvLookup env) {
  SettingsParse result;
  Settings s;
  s.data_dir = default_data_dir(env);
  // The environment goes first so that the options, applied later to the same s, replace its
  // values. A bad variable is an error even if an option would have replaced it.
  for (const auto& [env_name, option] : kEnvNames) {
    if (auto value = env(env_name)) {
      if (auto error = apply(s, option, *value); !error.empty()) {
        // The variable's name goes in front, since the message from apply speaks of the option:
        // "SAGEWELL_THREADS: --threads expects ...".
        result.error = std::string(env_name) + ": " + error;
        return result;
      }
    }
  }
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    // Stops at once, so arguments after --help are not checked, but an error in an earlier one is
    // still reported instead.
    if (arg == "--help" || arg == "-h") {
      result.help = true;
      return result;
    }
    // The one setting that takes no value. It must be handled before the code below, which would
    // take the next argument as its value.
    if (arg == "--test-faults") {
      s.test_faults = true;
      continue;
    }
    // rfind with position 0 looks at the start of the text only, so this is a prefix test.
    if (arg.rfind("--", 0) != 0) {
      result.error = "unexpected argument " + arg;
      return result;
    }
    std::string name = arg.substr(2);
    std::string value;
    // Splits at the first equals sign, so a value may contain more of them: "--data-dir=/tmp/a=b"
    // gives "/tmp/a=b". An empty value after the sign is passed on to apply, which decides about
    // it.
    if (auto eq = name.find('='); eq != std::string::npos) {
      value = name.substr(eq + 1);
      name = name.substr(0, eq);
    } else if (i + 1 < args.size()) {
      // Takes the next argument as the value and moves i past it, so the loop does not read it
      // again as an option. An option given twice keeps the later value.
      value = args[++i];
    } else {
      result.error = "--" + name + " needs a value";
      return result;
    }
    if (auto error = apply(s, name, value); !error.empty()) {
      result.error = error;
      return result;
    }
  }
  // Reached only when nothing failed, so the caller never gets half-applied settings.
  result.settings = s;
  return result;
}

// One raw string, printed as it stands: the line breaks and the indentation are part of the
// output. The defaults and ranges in it are plain text, not taken from Settings or apply, so a
// change there has to be repeated here by hand.
std::string settings_help() {
  return R"(Usage:
  sagewell-server [serve] [options]     run the reference analysis server
  sagewell-server user add USERNAME --role operator|client [--client-id ID] [--data-dir DIR]
                                        create an account; the password is read from standard
                                        input (first line) or from SAGEWELL_PASSWORD

Options (environment variable in brackets):
  --listen HOST:PORT      address to listen on, port 0 picks a free one
                          (SAGEWELL_LISTEN, default 127.0.0.1:8787)
  --data-dir DIR          database and secret folder (SAGEWELL_DATA_DIR,
                          default $XDG_DATA_HOME/sagewell-server or ~/.local/share/sagewell-server)
  --token-lifetime SECS   access token lifetime (SAGEWELL_TOKEN_LIFETIME, default 3600)
  --secret-file PATH      token signing secret, created with owner-only permissions when missing
                          (SAGEWELL_SECRET_FILE, default <data-dir>/jwt-secret)
  --log-level LEVEL       error, warn, info or debug (SAGEWELL_LOG_LEVEL, default info)
  --max-body BYTES        largest accepted request body (SAGEWELL_MAX_BODY, default 16777216)
  --max-upload BYTES      largest uploaded file (SAGEWELL_MAX_UPLOAD, default 20971520)
  --max-uploads N         uploads read at once, each holding a worker while it arrives; more
                          get 503 (SAGEWELL_MAX_UPLOADS, default 8)
  --max-uploads-per-account N, --max-uploads-per-address N
                          of those, how many one account or one client address may hold; more
                          get 429 (SAGEWELL_MAX_UPLOADS_PER_ACCOUNT, default 2;
                          SAGEWELL_MAX_UPLOADS_PER_ADDRESS, default 4)
  --max-entry BYTES       text of one saved-data entry (SAGEWELL_MAX_ENTRY, default 2097152)
  --max-label BYTES       label of one saved-data entry (SAGEWELL_MAX_LABEL, default 1024)
  --max-account-data BYTES, --max-account-entries N
                          an account's saved data altogether; more get 413
                          (SAGEWELL_MAX_ACCOUNT_DATA, default 8388608;
                          SAGEWELL_MAX_ACCOUNT_ENTRIES, default 500)
  --max-context BYTES     context texts of one analysis together; more get 413
                          (SAGEWELL_MAX_CONTEXT, default 10485760)
  --max-streams-per-account N
                          analysis streams one account may have open; more get 429
                          (SAGEWELL_MAX_STREAMS_PER_ACCOUNT, default 8)
  --pacing fast|realistic analysis pacing (SAGEWELL_PACING, default realistic)
  --history-retention-days N
                          days a deleted history entry is kept before it is purged
                          (SAGEWELL_HISTORY_RETENTION_DAYS, default 90)
  --force CASES           steer every Deep run into these cases, comma-separated: veto (the
                          first pass is vetoed), repair (a claim is repaired), plain-simulation
                          (a simulation without visualization), nine-gates (nine or more
                          practicality gates) (SAGEWELL_FORCE, default none)
  --long-run EVENTS       every run streams about this many events, mostly thinking deltas
                          over 24 theory units (SAGEWELL_LONG_RUN, default 0: ordinary runs)
  --event-rate N          send analysis events at N per second instead of the pacing
                          (SAGEWELL_EVENT_RATE, default 0: the pacing decides)
  --threads N             worker threads for route handlers and stream producers
                          (SAGEWELL_THREADS, default 16)
  --thread-stack BYTES    stack size of each worker thread (SAGEWELL_THREAD_STACK, default 8388608)
  --header-timeout MS     deadline for a request head, also for an idle connection
                          (SAGEWELL_HEADER_TIMEOUT, default 10000)
  --body-timeout MS       deadline to deliver each piece of an answer to a client
                          (SAGEWELL_BODY_TIMEOUT, default 30000)
  --body-grace MS, --min-body-rate BYTES
                          a request body may take the grace period; from then on it must have
                          arrived at the minimum rate per second counted from the grace's end,
                          or it is refused with 408 (SAGEWELL_BODY_GRACE, default 10000;
                          SAGEWELL_MIN_BODY_RATE, default 65536)
  --max-connections N     open connections; more are answered 503 (SAGEWELL_MAX_CONNECTIONS,
                          default 512)
  --max-connections-per-address N
                          open connections from one client address (IPv6: one /64); more are
                          answered 429 (SAGEWELL_MAX_CONNECTIONS_PER_ADDRESS, default 128)
  --shutdown-grace MS     how long answers under way may finish after SIGTERM
                          (SAGEWELL_SHUTDOWN_GRACE, default 5000)
  --hash-concurrency N    password checks at once; a few more wait, the rest get 503
                          (SAGEWELL_HASH_CONCURRENCY, default 2)
  --login-attempts N      wrong sign-ins per account per window before 429
                          (SAGEWELL_LOGIN_ATTEMPTS, default 5)
  --login-attempts-per-address N
                          wrong sign-ins per client address per window
                          (SAGEWELL_LOGIN_ATTEMPTS_PER_ADDRESS, default 20)
  --login-window SECS     the throttling window (SAGEWELL_LOGIN_WINDOW, default 60)
  --test-faults           honour per-request fault injection headers (tests only)
  --help                  this text
)";
}

}  // namespace sagewell
