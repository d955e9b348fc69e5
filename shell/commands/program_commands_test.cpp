/*
 * Registers the program's own commands in a real registry and checks what their handlers answer.
 * The fixture supplies the executable path from a member, so a test can make the path query fail
 * before it calls. `call` finds a handler by name and expects its answer before the handler
 * returns, and `value` then unwraps a successful answer for comparison.
 */
#include "commands/program_commands.h"

#include <gtest/gtest.h>

#include <optional>

#include "bridge/command_registry.h"
#include "commands/command_names.h"

namespace sagewell::commands {
namespace {

class ProgramCommands : public ::testing::Test {
 protected:
  ProgramCommands() {
    // The lambda reads `executable_` at the time of the query, so a test may change it after
    // registration.
    register_program_commands(registry_, "0.1.86", [this] { return executable_; });
  }

  bridge::CommandOutcome call(std::string_view name, const nlohmann::json& args) {
    const auto* handler = registry_.find(name);
    EXPECT_NE(handler, nullptr) << name;
    // Starts empty, so a handler that never responds fails the check below instead of passing
    // unnoticed. The callback writes to this local, so it must not be called after `call` has
    // returned.
    std::optional<bridge::CommandOutcome> outcome;
    (*handler)(args, [&](bridge::CommandOutcome o) { outcome = std::move(o); });
    EXPECT_TRUE(outcome.has_value());
    return outcome.value_or(bridge::CommandError{"no answer"});
  }

  static nlohmann::ordered_json value(const bridge::CommandOutcome& outcome) {
    EXPECT_TRUE(std::holds_alternative<nlohmann::ordered_json>(outcome));
    const auto* v = std::get_if<nlohmann::ordered_json>(&outcome);
    return v ? *v : nlohmann::ordered_json("not a value");
  }

  bridge::CommandRegistry registry_;
  std::optional<std::filesystem::path> executable_ = std::filesystem::path("/usr/bin/sagewell");
};

TEST_F(ProgramCommands, InstallInfoIsTheSameRecordEveryTime) {
  const auto first = value(call(kAppInstallInfo, nlohmann::json::object()));
  EXPECT_EQ(first["executablePath"], "/usr/bin/sagewell");
  EXPECT_EQ(first["bundlePath"], "/usr/bin");
  EXPECT_EQ(value(call(kAppInstallInfo, nlohmann::json::object())), first);
  EXPECT_EQ(value(call(kAppInstallInfo, {{"ignored", true}})), first);
}

TEST_F(ProgramCommands, InstallInfoWithFailedPathQuery) {
  // With no path to derive them from, both fields are present but null, and the command still
  // succeeds.
  executable_.reset();
  const auto info = value(call(kAppInstallInfo, nlohmann::json::object()));
  EXPECT_TRUE(info["executablePath"].is_null());
  EXPECT_TRUE(info["bundlePath"].is_null());
}

TEST_F(ProgramCommands, BundleVersionNeedsATextPathAndAnswersNull) {
  EXPECT_TRUE(value(call(kAppBundleVersion, {{"bundlePath", "/usr/bin"}})).is_null());
  EXPECT_TRUE(value(call(kAppBundleVersion, {{"bundlePath", "/no/such/folder"}})).is_null());
  // A missing argument, a number, a null and a misspelt key must all give the same error text.
  for (const nlohmann::json& args :
       {nlohmann::json::object(), nlohmann::json{{"bundlePath", 3}},
        nlohmann::json{{"bundlePath", nullptr}}, nlohmann::json{{"bundle_path", "/x"}}}) {
    const auto outcome = call(kAppBundleVersion, args);
    ASSERT_TRUE(std::holds_alternative<bridge::CommandError>(outcome)) << args.dump();
    EXPECT_EQ(std::get<bridge::CommandError>(outcome).message,
              "invalid args `bundlePath` for command `app_bundle_version`: expected a text");
  }
}

TEST_F(ProgramCommands, PingAnswersOk) { EXPECT_EQ(value(call(kPing, {})), "ok"); }

}  // namespace
}  // namespace sagewell::commands
