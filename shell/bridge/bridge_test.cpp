/*
 * Drives the bridge with hand-built messages and checks both the exact answer text and whether a
 * handler ran. The fixture registers two handlers that count their runs: one granted to the main
 * window, one granted to nobody. Tests go through call, which fills in a valid frame when none is
 * given, so each refusal can be traced to the one field the test spoiled. The last tests cover the
 * reply shape and the run key helpers without the fixture.
 */
#include "bridge/bridge.h"

#include <gtest/gtest.h>

#include <optional>

#include "app/grant_table.h"
#include "bridge/run_key.h"
#include "commands/command_names.h"

namespace sagewell::bridge {
namespace {

constexpr std::string_view kKey = "0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcdef";

class BridgeTest : public ::testing::Test {
 protected:
  // The bridge already exists when this body runs; it sees these handlers because it refers to
  // registry_ instead of copying it.
  BridgeTest() {
    registry_.add(std::string(commands::kPing), [this](const nlohmann::json& args,
                                                       const Respond& respond) {
      ++runs_;
      last_args_ = args;
      respond(nlohmann::ordered_json("ok"));
    });
    // Granted nowhere: must stay unreachable.
    registry_.add("secret", [this](const nlohmann::json&, const Respond& respond) {
      ++runs_;
      respond(nlohmann::ordered_json("leaked"));
    });
  }

  // Messages without "frame" get the one the carrier script sends from the
  // window's top document.
  CommandOutcome call(nlohmann::json message,
                      Caller caller = {"main", "sagewell://localhost/index.html"}) {
    // A frame given by the test is kept, even an explicit null, since contains looks for the
    // member and not its value.
    if (message.is_object() && !message.contains("frame")) {
      message["frame"] = {{"top", true}, {"url", "sagewell://localhost/index.html"}};
    }
    // The fixture's handlers answer before handle returns, so the outcome can be read right away.
    // If no answer came, the expectation fails and the fallback error avoids reading an empty
    // optional.
    std::optional<CommandOutcome> outcome;
    bridge_.handle(caller, message.dump(), [&](CommandOutcome o) { outcome = std::move(o); });
    EXPECT_TRUE(outcome.has_value());
    return outcome.value_or(CommandError{"no answer"});
  }

  // A successful outcome gives an empty text, so comparing with a refusal text also fails when the
  // call went through.
  static std::string error_of(const CommandOutcome& outcome) {
    const auto* error = std::get_if<CommandError>(&outcome);
    return error ? error->message : "";
  }

  // Must stay declared before bridge_, whose initializer takes a reference to it; members are
  // built in this order and destroyed in reverse.
  CommandRegistry registry_;
  Bridge bridge_{std::string(kKey), "sagewell://localhost", app::kGrantTable, registry_};
  int runs_ = 0;
  nlohmann::json last_args_;
};

TEST_F(BridgeTest, GrantedCallWithKeyRuns) {
  const auto outcome = call({{"cmd", "ping"}, {"args", {{"a", 1}}}, {"key", kKey}});
  ASSERT_TRUE(std::holds_alternative<nlohmann::ordered_json>(outcome));
  EXPECT_EQ(std::get<nlohmann::ordered_json>(outcome), "ok");
  EXPECT_EQ(last_args_, nlohmann::json({{"a", 1}}));
}

// Starts from a null last_args_, so the comparison also proves that the handler ran and received
// an object.
TEST_F(BridgeTest, MissingArgsMeanAnEmptyObject) {
  call({{"cmd", "ping"}, {"key", kKey}});
  EXPECT_EQ(last_args_, nlohmann::json::object());
}

TEST_F(BridgeTest, RefusalsNeverRunTheCommand) {
  // Same length as the real key, so the refusal must come from the content and not from the size.
  const std::string wrong_key(kKey.size(), '0');
  // Each row breaks one thing and names the check that must catch it. "secret" has a handler and
  // "nope" has none, yet both get the grant refusal. The row with the numeric cmd carries the
  // right key, so its answer comes from the shape check.
  const std::pair<nlohmann::json, std::string> messages[] = {
      {{{"cmd", "ping"}}, "invoke key missing or wrong"},
      {{{"cmd", "ping"}, {"key", ""}}, "invoke key missing or wrong"},
      {{{"cmd", "ping"}, {"key", wrong_key}}, "invoke key missing or wrong"},
      {{{"cmd", "ping"}, {"key", std::string(kKey) + "0"}}, "invoke key missing or wrong"},
      {{{"cmd", "ping"}, {"key", 42}}, "invoke key missing or wrong"},
      {{{"cmd", "secret"}, {"key", kKey}}, "command `secret` not allowed for window `main`"},
      {{{"cmd", "nope"}, {"key", kKey}}, "command `nope` not allowed for window `main`"},
      {{{"cmd", "ping"}, {"key", kKey}, {"args", "x"}},
       "invalid args for command `ping`: expected a JSON object"},
      {{{"cmd", 7}, {"key", kKey}}, "malformed invoke message"},
      {nlohmann::json::array(), "malformed invoke message"},
  };
  for (const auto& [message, expected] : messages) {
    EXPECT_EQ(error_of(call(message)), expected) << message.dump();
  }
  std::optional<CommandOutcome> outcome;
  // Goes to the bridge directly because call serializes a JSON value and so cannot produce broken
  // text.
  bridge_.handle({"main", "sagewell://localhost/"}, "{not json",
                 [&](CommandOutcome o) { outcome = std::move(o); });
  EXPECT_EQ(error_of(*outcome), "malformed invoke message");
  EXPECT_EQ(runs_, 0);
}

TEST_F(BridgeTest, OnlyTheMainWindowOnTheInternalOriginMayCall) {
  const nlohmann::json message{{"cmd", "ping"}, {"key", kKey}};
  // The origin is right here, so the call gets as far as the grant check and fails there on the
  // window label.
  EXPECT_EQ(error_of(call(message, {"other", "sagewell://localhost/"})),
            "command `ping` not allowed for window `other`");
  // Pairs the document address with the text the refusal must show: the origin without its path,
  // or the whole address for about:blank. The frame in the message still claims the internal
  // origin, so the host's own view decides. "localhost.evil" would slip through a comparison by
  // prefix.
  const std::pair<std::string, std::string> foreign[] = {
      {"http://127.0.0.1:8080/index.html", "http://127.0.0.1:8080"},
      {"https://evil.example/", "https://evil.example"},
      {"sagewell://other/index.html", "sagewell://other"},
      {"sagewell://localhost.evil/", "sagewell://localhost.evil"},
      {"about:blank", "about:blank"},
      {"", ""},
  };
  for (const auto& [uri, shown] : foreign) {
    EXPECT_EQ(error_of(call(message, {"main", uri})),
              "calls are accepted only from the internal origin, not from `" + shown + "`")
        << uri;
  }
  EXPECT_EQ(runs_, 0);
}

TEST_F(BridgeTest, OnlyTheTopFrameOfTheInternalOriginMayCall) {
  // The caller's document stays on the internal origin in these rows, so the refusal comes from
  // the frame check alone. They cover a false or non-boolean top, foreign addresses, a numeric
  // url, missing members and frames that are not objects.
  const nlohmann::json frames[] = {
      {{"top", false}, {"url", "sagewell://localhost/index.html"}},
      {{"top", true}, {"url", "about:blank"}},
      {{"top", true}, {"url", "data:text/html,x"}},
      {{"top", true}, {"url", "http://127.0.0.1:8080/"}},
      {{"top", "true"}, {"url", "sagewell://localhost/"}},
      {{"top", true}, {"url", 5}},
      {{"top", true}},
      {{"url", "sagewell://localhost/"}},
      "top",
      nullptr,
  };
  for (const auto& frame : frames) {
    EXPECT_EQ(error_of(call({{"cmd", "ping"}, {"key", kKey}, {"frame", frame}})),
              "calls are accepted only from the main frame of the internal origin")
        << frame.dump();
  }
  // A message that arrives after the window has moved to another document.
  EXPECT_EQ(error_of(call({{"cmd", "ping"}, {"key", kKey}}, {"main", "about:blank"})),
            "calls are accepted only from the internal origin, not from `about:blank`");
  EXPECT_EQ(runs_, 0);
}

TEST_F(BridgeTest, GrantedButUnknownCommandIsNotFound) {
  // process:exit is granted to main but this registry has no handler for it.
  EXPECT_EQ(error_of(call({{"cmd", "process:exit"}, {"key", kKey}})),
            "command `process:exit` not found");
}

TEST(ReplyBody, WrapsValuesAndErrors) {
  // "b" before "a" must survive: ordered_json keeps insertion order, while plain json would sort
  // the keys.
  EXPECT_EQ(reply_body(nlohmann::ordered_json{{"b", 1}, {"a", 2}}).dump(),
            R"({"ok":true,"value":{"b":1,"a":2}})");
  // Null is a valid result, so the value member is still written.
  EXPECT_EQ(reply_body(nlohmann::ordered_json(nullptr)).dump(), R"({"ok":true,"value":null})");
  EXPECT_EQ(reply_body(CommandError{"no"}).dump(), R"({"ok":false,"error":"no"})");
}

// Two keys made in a row must differ, and each has 64 lowercase hex digits. Dropping the first
// digit leaves 63, which must not match the full key.
TEST(RunKey, IsFreshHexAndComparedExactly) {
  const std::string a = make_run_key();
  const std::string b = make_run_key();
  EXPECT_EQ(a.size(), 64u);
  EXPECT_EQ(a.find_first_not_of("0123456789abcdef"), std::string::npos);
  EXPECT_NE(a, b);
  EXPECT_TRUE(run_key_matches(a, a));
  EXPECT_FALSE(run_key_matches(a, b));
  EXPECT_FALSE(run_key_matches(a, a.substr(1)));
  EXPECT_FALSE(run_key_matches("", ""));
}

}  // namespace
}  // namespace sagewell::bridge
