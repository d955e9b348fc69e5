#include "config/settings.h"

#include <gtest/gtest.h>

#include <map>

namespace sagewell {
namespace {

std::map<std::string, std::string> fake_env;
std::optional<std::string> lookup(const char* name) {
  auto it = fake_env.find(name);
  if (it == fake_env.end()) return std::nullopt;
  return it->second;
}

TEST(Settings, DefaultsEnvironmentAndFlagsInOrder) {
  fake_env = {{"HOME", "/home/ada"}, {"SAGEWELL_LOG_LEVEL", "debug"}, {"SAGEWELL_PACING", "fast"}};
  auto parsed = parse_settings({"--listen", "0.0.0.0:9000", "--pacing=realistic"}, lookup);
  ASSERT_TRUE(parsed.settings) << parsed.error;
  const auto& s = *parsed.settings;
  EXPECT_EQ(s.host, "0.0.0.0");
  EXPECT_EQ(s.port, 9000);
  EXPECT_EQ(s.data_dir, "/home/ada/.local/share/sagewell-server");
  EXPECT_EQ(s.resolved_secret_file(), s.data_dir / "jwt-secret");
  EXPECT_EQ(s.log_level, LogLevel::debug);
  EXPECT_EQ(s.pacing, "realistic");  // the flag wins over the environment
  EXPECT_FALSE(s.test_faults);
}

TEST(Settings, RefusesBadValues) {
  fake_env = {};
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
  fake_env = {{"SAGEWELL_THREADS", "zero"}};
  EXPECT_NE(parse_settings({}, lookup).error.find("SAGEWELL_THREADS"), std::string::npos);
}

TEST(Settings, HelpAndTestFlag) {
  fake_env = {};
  EXPECT_TRUE(parse_settings({"--help"}, lookup).help);
  EXPECT_TRUE(parse_settings({"--test-faults"}, lookup).settings->test_faults);
  EXPECT_NE(settings_help().find("--secret-file"), std::string::npos);
}

}  // namespace
}  // namespace sagewell
