/*
 * Runs the built-in commands through a real registry, the way a caller would look them up, with
 * fake process functions that only record what was asked of them. The helpers call and error_of
 * turn the callback-style answer into a value the tests can compare.
 */
#include "commands/builtin_commands.h"

#include <gtest/gtest.h>

#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "commands/command_names.h"

namespace sagewell::commands {
namespace {

// Runs one command and returns its answer. The name must already be registered, since the lookup
// result is dereferenced without a check. The outcome is captured by reference to a local, so this
// only suits handlers that respond before they return.
bridge::CommandOutcome call(const bridge::CommandRegistry& registry, std::string_view name,
                            const nlohmann::json& args) {
  std::optional<bridge::CommandOutcome> outcome;
  (*registry.find(name))(args, [&](bridge::CommandOutcome o) { outcome = std::move(o); });
  // A handler that never responded shows up as the error "no answer", which fails the assertions
  // here instead of passing as a success.
  return outcome.value_or(bridge::CommandError{"no answer"});
}

// A success gives an empty string, so comparing with an expected message fails both for a success
// and for a different error.
std::string error_of(const bridge::CommandOutcome& outcome) {
  const auto* error = std::get_if<bridge::CommandError>(&outcome);
  return error ? error->message : "";
}

TEST(AppMetadata, VersionIsTheConfiguredText) {
  bridge::CommandRegistry registry;
  register_app_metadata_commands(registry, "0.1.86");
  EXPECT_EQ(std::get<nlohmann::ordered_json>(call(registry, kAppVersion, {})), "0.1.86");
}

TEST(Resources, CloseReleasesKnownIdsAndRefusesOthers) {
  bridge::ResourceTable table;
  bridge::CommandRegistry registry;
  register_resource_commands(registry, table);
  const auto rid = table.add(std::make_shared<int>(1));
  EXPECT_TRUE(std::get<nlohmann::ordered_json>(call(registry, kResourceClose, {{"rid", rid}}))
                  .is_null());
  EXPECT_EQ(table.size(), 0u);
  // The same id is closed again: the first call removed it, so it now counts as unknown.
  EXPECT_EQ(error_of(call(registry, kResourceClose, {{"rid", rid}})),
            "resource id " + std::to_string(rid) + " is invalid");
  // The four refused forms are a missing id, a text, a negative number and the first value that no
  // longer fits in 32 bits. All of them must give the same message.
  for (const nlohmann::json& args : {nlohmann::json::object(), nlohmann::json{{"rid", "1"}},
                                     nlohmann::json{{"rid", -1}},
                                     nlohmann::json{{"rid", 4294967296ull}}}) {
    EXPECT_EQ(error_of(call(registry, kResourceClose, args)),
              "invalid args `rid` for command `resources:close`: expected a resource id")
        << args.dump();
  }
}

TEST(ProcessControl, RestartStartsTheNewCopyBeforeEndingThisRun) {
  // Both fakes write to one list, so the comparison below checks the order of the steps and not
  // just that both happened.
  std::vector<std::string> steps;
  bridge::CommandRegistry registry;
  register_process_commands(
      registry, {.start_new_copy = [&] { steps.push_back("start"); },
                 .end_run = [&](int status) { steps.push_back("end " + std::to_string(status)); }});
  call(registry, kProcessRestart, {});
  EXPECT_EQ(steps, (std::vector<std::string>{"start", "end 0"}));
}

TEST(ProcessControl, FailedRestartKeepsThisRunAndSaysWhy) {
  // Set only by the fake end_run, so it shows whether the failed start still went on to end this
  // run.
  bool ended = false;
  bridge::CommandRegistry registry;
  register_process_commands(
      registry, {.start_new_copy = [] { throw std::runtime_error("no such file"); },
                 .end_run = [&](int) { ended = true; }});
  EXPECT_EQ(error_of(call(registry, kProcessRestart, {})), "restart failed: no such file");
  EXPECT_FALSE(ended);
}

TEST(ProcessControl, ExitEndsTheRunWithTheGivenStatus) {
  std::vector<int> statuses;
  bridge::CommandRegistry registry;
  register_process_commands(registry, {.start_new_copy = [] {},
                                       .end_run = [&](int status) { statuses.push_back(status); }});
  // Empty braces make a null JSON value here; looking up `code` in it finds nothing, so the status
  // defaults to 0.
  call(registry, kProcessExit, {});
  call(registry, kProcessExit, {{"code", 3}});
  EXPECT_EQ(error_of(call(registry, kProcessExit, {{"code", "3"}})),
            "invalid args `code` for command `process:exit`: expected an integer");
  // 1ll << 40 is 1099511627776, far above the largest 32-bit int. Narrowing it without the range
  // check would give status 0, which looks like a normal exit.
  EXPECT_EQ(error_of(call(registry, kProcessExit, {{"code", 1ll << 40}})),
            "invalid args `code` for command `process:exit`: expected an integer");
  // Only the two accepted calls left a status, so the refused ones never reached end_run.
  EXPECT_EQ(statuses, (std::vector<int>{0, 3}));
}

}  // namespace
}  // namespace sagewell::commands
