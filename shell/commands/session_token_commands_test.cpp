/*
 * Tests the three session token commands against a keyring that holds its answers back until told
 * to give them. Commands put work into the fake's queue, and the fixture's `call` runs that queue
 * after the handler has returned, so each test also covers an answer that arrives late. Entries
 * live in a plain map that a test can fill by hand or inspect. Leftover work in the queue would
 * show that a command reached the keyring when it should have refused.
 */
#include "commands/session_token_commands.h"

#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "commands/command_names.h"

namespace sagewell::commands {
namespace {

using nlohmann::json;

// A keyring kept in a map that answers only when told to, as the platform's
// answers arrive later from the main loop; `available` false stands for no
// session bus or a locked keyring.
class DeferredKeyring {
 public:
  // The returned functions keep a pointer to this object, so it must outlive them and must not be
  // moved or copied in between.
  SessionKeyring commands() {
    return {
        .lookup = [this](std::string server, KeyringDone done) {
          // Server, token and callback are captured by value, because the handler's own arguments
          // are gone by the time the queue runs.
          queued_.push_back([this, server, done] {
            const auto found = entries_.find(server);
            // An unusable keyring hides an existing entry as well, so `secret` is set only when
            // both conditions hold.
            done({.available = available,
                  .secret = available && found != entries_.end()
                                ? std::optional(found->second)
                                : std::nullopt});
          });
        },
        .store = [this](std::string server, std::string token, KeyringDone done) {
          queued_.push_back([this, server, token, done] {
            // While unavailable, the map stays unchanged and the answer carries no secret.
            if (available) entries_[server] = token;
            done({.available = available});
          });
        },
        .remove = [this](std::string server, KeyringDone done) {
          queued_.push_back([this, server, done] {
            // Erasing a key that is absent does nothing, so removing twice is answered like
            // removing once.
            if (available) entries_.erase(server);
            done({.available = available});
          });
        },
    };
  }
  void answer_all() {
    // The queue is taken out first, so an answer that queues more work does not disturb the
    // running loop; the new work waits for the next call.
    auto pending = std::move(queued_);
    queued_.clear();
    for (auto& answer : pending) answer();
  }
  std::size_t queued() const { return queued_.size(); }

  // Read when the queue runs, not when the command is called.
  bool available = true;
  std::map<std::string, std::string> entries_;

 private:
  std::vector<std::function<void()>> queued_;
};

class SessionTokenCommands : public ::testing::Test {
 protected:
  SessionTokenCommands() { register_session_token_commands(registry_, keyring_.commands()); }

  // The command's outcome once the keyring has answered.
  bridge::CommandOutcome call(std::string_view name, const json& args) {
    const auto* handler = registry_.find(name);
    EXPECT_NE(handler, nullptr) << name;
    std::optional<bridge::CommandOutcome> outcome;
    (*handler)(args, [&](bridge::CommandOutcome o) { outcome = std::move(o); });
    // The handler has returned by now, so whatever it still needs must have been copied into its
    // callbacks.
    keyring_.answer_all();
    EXPECT_TRUE(outcome.has_value()) << name << " never answered";
    return outcome.value_or(bridge::CommandError{"no answer"});
  }

  static json value(const bridge::CommandOutcome& outcome) {
    const auto* v = std::get_if<nlohmann::ordered_json>(&outcome);
    // The message is built only when the check fails, so the `std::get` for an error does not
    // throw on a normal value.
    EXPECT_NE(v, nullptr) << std::get<bridge::CommandError>(outcome).message;
    // Going through text yields a `json` with sorted keys, so comparisons do not depend on the
    // order in which the answer was built.
    return v ? json::parse(v->dump()) : json("not a value");
  }

  // Declared before the registry, so it is destroyed after the handlers that point to it.
  DeferredKeyring keyring_;
  bridge::CommandRegistry registry_;
};

const std::string kServerA = "http://127.0.0.1:8787";
const std::string kServerB = "https://analysis.example:8443/api";

TEST_F(SessionTokenCommands, EachServerAddressKeepsItsOwnToken) {
  // Nothing is stored yet, so the keyring is usable but the token is null.
  EXPECT_EQ(value(call(kSessionTokenRead, {{"server", kServerA}})),
            (json{{"available", true}, {"token", nullptr}}));
  EXPECT_EQ(value(call(kSessionTokenStore, {{"server", kServerA}, {"token", "a.b.c"}})),
            (json{{"available", true}}));
  EXPECT_EQ(value(call(kSessionTokenStore, {{"server", kServerB}, {"token", "x.y.z"}})),
            (json{{"available", true}}));
  EXPECT_EQ(value(call(kSessionTokenRead, {{"server", kServerA}}))["token"], "a.b.c");
  EXPECT_EQ(value(call(kSessionTokenRead, {{"server", kServerB}}))["token"], "x.y.z");

  // Removing the first server's token must leave the second one untouched.
  EXPECT_EQ(value(call(kSessionTokenRemove, {{"server", kServerA}})), (json{{"available", true}}));
  EXPECT_TRUE(value(call(kSessionTokenRead, {{"server", kServerA}}))["token"].is_null());
  EXPECT_EQ(value(call(kSessionTokenRead, {{"server", kServerB}}))["token"], "x.y.z");
  // Removing what is not there is no failure.
  EXPECT_EQ(value(call(kSessionTokenRemove, {{"server", kServerA}})), (json{{"available", true}}));
}

TEST_F(SessionTokenCommands, AnUnusableKeyringIsAnAnswerNotAnError) {
  keyring_.available = false;
  // The `token` field is still there and null, so the interface can read it in either case.
  EXPECT_EQ(value(call(kSessionTokenRead, {{"server", kServerA}})),
            (json{{"available", false}, {"token", nullptr}}));
  EXPECT_EQ(value(call(kSessionTokenStore, {{"server", kServerA}, {"token", "a.b.c"}})),
            (json{{"available", false}}));
  EXPECT_EQ(value(call(kSessionTokenRemove, {{"server", kServerA}})),
            (json{{"available", false}}));
}

TEST_F(SessionTokenCommands, AnEntryThatIsNoTokenReadsAsNone) {
  // In turn: empty, with a blank, with a tab, one byte too long, and with bytes outside ASCII.
  // They go straight into the map, since the store command would refuse them.
  for (const std::string& odd : {std::string(), std::string("two words"), std::string("tab\there"),
                                std::string(kMaxSessionTokenBytes + 1, 'a'), std::string("caf\xc3\xa9")}) {
    keyring_.entries_[kServerA] = odd;
    EXPECT_EQ(value(call(kSessionTokenRead, {{"server", kServerA}})),
              (json{{"available", true}, {"token", nullptr}}))
        << odd.substr(0, 20);
  }
}

TEST_F(SessionTokenCommands, BadArgumentsAreRefusedBeforeTheKeyringIsAsked) {
  // Covers wrong types, a missing or unsupported scheme, a scheme without a host, blanks, control
  // characters and excess length. The explicit length of 13 keeps the zero byte and the "x" after
  // it in the string, and the last entry has 7 + 2048 bytes, 7 above the limit.
  const json bad_servers[] = {
      nullptr, 3, json::array({kServerA}), "", "http://", "https://", "ftp://host",
      "HTTP://host", "127.0.0.1:8787", " http://host", "http://host ", "http://ho st",
      "http://host\n", std::string("http://host\0x", 13), "http://host\x7f",
      "http://" + std::string(kMaxServerAddressBytes, 'a'),
  };
  for (const auto& server : bad_servers) {
    for (const auto command : {kSessionTokenRead, kSessionTokenRemove}) {
      const auto outcome = call(command, {{"server", server}});
      ASSERT_TRUE(std::holds_alternative<bridge::CommandError>(outcome)) << server.dump();
      EXPECT_NE(std::get<bridge::CommandError>(outcome).message.find("`server`"),
                std::string::npos);
    }
    // The token is valid here, so the refusal can only come from the server address.
    EXPECT_TRUE(std::holds_alternative<bridge::CommandError>(
        call(kSessionTokenStore, {{"server", server}, {"token", "a.b.c"}})));
  }
  EXPECT_TRUE(std::holds_alternative<bridge::CommandError>(call(kSessionTokenRead, json::object())));

  const json bad_tokens[] = {nullptr, 7, json::object(), "", "a b", "a\nb", "caf\xc3\xa9",
                             std::string(kMaxSessionTokenBytes + 1, 't')};
  for (const auto& token : bad_tokens) {
    const auto outcome = call(kSessionTokenStore, {{"server", kServerA}, {"token", token}});
    ASSERT_TRUE(std::holds_alternative<bridge::CommandError>(outcome)) << token.dump();
    EXPECT_NE(std::get<bridge::CommandError>(outcome).message.find("`token`"), std::string::npos);
  }
  // `call` empties the queue each time, so the empty map is the further sign that no store got
  // through.
  EXPECT_EQ(keyring_.queued(), 0u);
  EXPECT_TRUE(keyring_.entries_.empty());
}

TEST(SessionTokenText, AcceptsTheLongestTokenAndAddress) {
  EXPECT_TRUE(is_session_token_text(std::string(kMaxSessionTokenBytes, 't')));
  // The prefix takes 7 bytes, so 2041 letters reach exactly 2048, and the next line goes one byte
  // over.
  EXPECT_TRUE(is_server_address("http://" + std::string(kMaxServerAddressBytes - 7, 'a')));
  EXPECT_FALSE(is_server_address("http://" + std::string(kMaxServerAddressBytes - 6, 'a')));
  // The literal is split because the "c" that follows is a hex digit and would be read as part of
  // the escape.
  EXPECT_TRUE(is_server_address("https://b\xc3\xbc" "cher.example"));
}

}  // namespace
}  // namespace sagewell::commands
