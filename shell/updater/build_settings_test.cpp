/*
 * Tests how updater_settings merges the values built into the program with the test variables, and
 * how updates_off_reason judges the result. The tests hand in their own lookup function in place
 * of the process environment. The settings made by the first function are the input of the second,
 * which gives no reason when updates are on.
 */
#include "updater/build_settings.h"

#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <string>

#include "updater/packaging.h"

namespace sagewell::updater {
namespace {

// These values differ from the build values used below, so an assertion shows which source won.
const std::map<std::string, std::string> kTestEnvironment = {
    {"SAGEWELL_TEST_UPDATE_ENDPOINT", "https://localhost:9/latest.json"},
    {"SAGEWELL_TEST_UPDATE_PUBLIC_KEY", "dGVzdA=="},
    {"SAGEWELL_TEST_UPDATE_CA_FILE", "/tmp/ca.pem"},
};

// Returns null for an unknown name, as getenv does; the pointer stays valid because the map is
// constant and static.
const char* lookup(const char* name) {
  const auto it = kTestEnvironment.find(name);
  return it == kTestEnvironment.end() ? nullptr : it->second.c_str();
}

TEST(UpdaterBuildSettings, ProductBuildsIgnoreTheTestVariables) {
  const auto settings = updater_settings(
      "0.1.86", "user", {.endpoint = "https://releases.invalid/latest.json", .public_key = "key"},
      lookup);
  EXPECT_EQ(settings.endpoint, "https://releases.invalid/latest.json");
  EXPECT_EQ(settings.public_key, "key");
  EXPECT_FALSE(settings.ca_file);
  // Compares just the five characters of "-user", leaving the architecture in the key open.
  EXPECT_EQ(settings.platform_keys.front().substr(settings.platform_keys.front().size() - 5),
            "-user");
  EXPECT_TRUE(settings.user_agent.starts_with("sagewell-updater/0.1.86"));
}

// The input matches the previous test except for the flag, so the changed results come from it.
TEST(UpdaterBuildSettings, TestBuildsTakeThem) {
  const auto settings = updater_settings(
      "0.1.86", "user",
      {.endpoint = "https://releases.invalid/latest.json", .public_key = "key",
       .honour_test_overrides = true},
      lookup);
  EXPECT_EQ(settings.endpoint, "https://localhost:9/latest.json");
  EXPECT_EQ(settings.public_key, "dGVzdA==");
  EXPECT_EQ(settings.ca_file, "/tmp/ca.pem");
}

TEST(UpdaterBuildSettings, UpdatesAreOffAsThePackagingSaysElseWithoutEndpointOrKey) {
  // The written return type is needed: a bare nullptr would deduce std::nullptr_t.
  const auto none = [](const char*) -> const char* { return nullptr; };
  struct Case {
    BuildUpdateSettings build;
    const char* kind;
    std::optional<std::string> reason;
  };
  const std::string package_manager = *not_installable_reason("deb");
  // The "deb" rows expect the packaging reason with and without endpoint and key, so packaging is
  // judged first.
  const Case cases[] = {
      {{.endpoint = "", .public_key = "key"}, "user", std::string(kUpdatesNotConfigured)},
      {{.endpoint = "https://releases.invalid/latest.json", .public_key = ""}, "user",
       std::string(kUpdatesNotConfigured)},
      {{.endpoint = "", .public_key = ""}, "deb", package_manager},
      {{.endpoint = "https://releases.invalid/latest.json", .public_key = "key"}, "user", std::nullopt},
      {{.endpoint = "https://releases.invalid/latest.json", .public_key = "key"}, "deb", package_manager},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(updates_off_reason(updater_settings("0.1.86", c.kind, c.build, none), c.kind), c.reason)
        << c.kind << " " << c.build.endpoint << " [" << c.build.public_key << "]";
  }
  // A test build pointed at a local release host by the test variables is configured.
  EXPECT_EQ(updates_off_reason(updater_settings("0.1.86", "user",
                                                {.honour_test_overrides = true}, lookup),
                               "user"),
            std::nullopt);
}

}  // namespace
}  // namespace sagewell::updater
