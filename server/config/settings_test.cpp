/*
 * Checks how parse_settings layers flags over environment over defaults, which values it refuses,
 * and what it reports for help. The tests hand it a lookup backed by a map, so the real process
 * environment plays no part. That map is shared by the tests, so each one assigns it before its
 * first parse.
 */
#include "config/settings.h"

#include <gtest/gtest.h>

#include <map>

namespace sagewell {
namespace {

// EnvLookup is a plain function pointer and cannot carry captured state, so the map the lookup
// reads has to live at namespace scope.
std::map<std::string, std::string> fake_env;
std::optional<std::string> lookup(const char* name) {
  auto it = fake_env.find(name);
  if (it == fake_env.end()) return std::nullopt;
  return it->second;
}

TEST(Settings, DefaultsEnvironmentAndFlagsInOrder) {
  // One parse shows the layers at work: HOME feeds the default data directory, the log level comes
  // from the environment alone, and pacing is set in both places.
  fake_env = {{"HOME", "/home/ada"}, {"SAGEWELL_LOG_LEVEL", "debug"}, {"SAGEWELL_PACING", "fast"}};
  // Covers both spellings of a flag, the value as the next argument and the value after "=".
  auto parsed = parse_settings({"--listen", "0.0.0.0:9000", "--pacing=realistic"}, lookup);
  ASSERT_TRUE(parsed.settings) << parsed.error;
  const auto& s = *parsed.settings;
  EXPECT_EQ(s.host, "0.0.0.0");
  EXPECT_EQ(s.port, 9000);
  EXPECT_EQ(s.data_dir, "/home/ada/.local/share/sagewell-server");
  // No secret file was given, so the path must fall back to one inside the data directory.
  EXPECT_EQ(s.resolved_secret_file(), s.data_dir / "jwt-secret");
  EXPECT_EQ(s.log_level, LogLevel::debug);
  EXPECT_EQ(s.pacing, "realistic");  // the flag wins over the environment
  EXPECT_FALSE(s.test_faults);
}

TEST(Settings, RefusesBadValues) {
  fake_env = {};
  // Each row is a whole command line, the last two being a flag without its value and a bare word.
  const std::vector<std::vector<std::string>> bad = {
      {"--listen", "nohost"}, {"--listen", "h:99999"}, {"--token-lifetime", "5"},
      {"--log-level", "loud"}, {"--pacing", "slow"},   {"--max-body", "12"},
      {"--threads", "x"},      {"--bogus", "1"},       {"--data-dir"},
      {"stray"},
  };
  for (const auto& args : bad) {
    auto parsed = parse_settings(args, lookup);
    EXPECT_FALSE(parsed.settings) << args[0];
    EXPECT_FALSE(parsed.error.empty()) << args[0];
  }
  // The user typed no flag here, so the message has to name the variable for the mistake to be
  // found.
  fake_env = {{"SAGEWELL_THREADS", "zero"}};
  EXPECT_NE(parse_settings({}, lookup).error.find("SAGEWELL_THREADS"), std::string::npos);
}

TEST(Settings, FairShareAndSizeBounds) {
  fake_env = {{"SAGEWELL_MAX_CONNECTIONS_PER_ADDRESS", "32"}};
  auto parsed = parse_settings({"--max-uploads-per-account", "3", "--max-uploads-per-address=5", "--max-streams-per-account",
                                "6", "--max-entry", "4096", "--max-label", "64", "--max-account-data", "65536",
                                "--max-account-entries", "7", "--max-context", "131072", "--body-grace", "2500",
                                "--min-body-rate", "1024"},
                               lookup);
  ASSERT_TRUE(parsed.settings) << parsed.error;
  const auto& s = *parsed.settings;
  EXPECT_EQ(s.max_connections_per_address, 32u);
  EXPECT_EQ(s.max_uploads_per_account, 3u);
  EXPECT_EQ(s.max_uploads_per_address, 5u);
  EXPECT_EQ(s.max_streams_per_account, 6u);
  EXPECT_EQ(s.max_entry_bytes, 4096u);
  EXPECT_EQ(s.max_label_bytes, 64u);
  EXPECT_EQ(s.max_account_data_bytes, 65536u);
  EXPECT_EQ(s.max_account_entries, 7u);
  EXPECT_EQ(s.max_context_bytes, 131072u);
  EXPECT_EQ(s.body_grace_ms, 2500);
  EXPECT_EQ(s.min_body_rate, 1024u);
  // Emptied so that the refusals below can only come from the flags.
  fake_env = {};
  for (const auto& args : std::vector<std::vector<std::string>>{{"--max-uploads-per-account", "0"},
                                                                {"--max-connections-per-address", "x"},
                                                                {"--max-entry", "8"},
                                                                {"--body-grace", "10"},
                                                                {"--min-body-rate", "-1"}}) {
    EXPECT_FALSE(parse_settings(args, lookup).settings) << args[0];
  }
}

TEST(Settings, HelpAndTestFlag) {
  fake_env = {};
  EXPECT_TRUE(parse_settings({"--help"}, lookup).help);
  EXPECT_TRUE(parse_settings({"--test-faults"}, lookup).settings->test_faults);
  EXPECT_NE(settings_help().find("--secret-file"), std::string::npos);
}

}  // namespace
}  // namespace sagewell
