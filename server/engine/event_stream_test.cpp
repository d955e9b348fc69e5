/*
 * Checks how fault settings are parsed from headers and JSON, and which bytes a FrameSchedule puts
 * out under its modes. The helpers from and plan_of turn a plain map into a parse result, while
 * events and play drive a schedule with events named e0, e1 and so on and join its chunks into one
 * text. A schedule keeps its counters between calls, so a new one is made for each plan.
 */
#include "engine/event_stream.h"

#include <gtest/gtest.h>

#include <map>

namespace sagewell::engine {
namespace {

using nlohmann::json;

// The map compares names exactly, so a test has to spell a header just as fault_from_headers asks
// for it. Capturing by reference works because the lookup is used up before this function returns.
std::variant<std::monostate, FaultPlan, std::string> from(std::map<std::string, std::string> headers) {
  return fault_from_headers([&](const std::string& name) -> std::optional<std::string> {
    auto it = headers.find(name);
    if (it == headers.end()) return std::nullopt;
    return it->second;
  });
}

// For headers that must parse. With another result the expectation records the failure and
// std::get then throws, so the test does not go on with a made-up plan.
FaultPlan plan_of(std::map<std::string, std::string> headers) {
  auto parsed = from(std::move(headers));
  EXPECT_TRUE(std::holds_alternative<FaultPlan>(parsed));
  return std::get<FaultPlan>(parsed);
}

TEST(FaultHeaders, ModeAndMainArgument) {
  EXPECT_TRUE(std::holds_alternative<std::monostate>(from({})));
  auto refuse = plan_of({{"X-Sagewell-Fault", R"(refuse:503:{"detail":"a:b"})"}});
  EXPECT_EQ(refuse.mode, FaultMode::refuse);
  EXPECT_EQ(refuse.status, 503);
  EXPECT_EQ(refuse.body, R"({"detail":"a:b"})");
  // The code is everything behind the first colon, so it may hold a colon itself.
  auto error = plan_of({{"X-Sagewell-Fault", "error-event:exception:ValueError"}});
  EXPECT_EQ(error.code, "exception:ValueError");
  EXPECT_EQ(plan_of({{"X-Sagewell-Fault", "drop:9"}}).after, 9u);
  EXPECT_EQ(plan_of({{"X-Sagewell-Fault", "end-after:0"}}).after, 0u);
  EXPECT_EQ(plan_of({{"X-Sagewell-Fault", "slow"}}).delay_ms, 100);
  EXPECT_EQ(plan_of({{"X-Sagewell-Fault", "slow:7"}}).delay_ms, 7);
  EXPECT_EQ(plan_of({{"X-Sagewell-Fault", "hold:50"}}).hold_streams, 50u);
  EXPECT_EQ(plan_of({{"X-Sagewell-Fault", " CRLF "}}).mode, FaultMode::crlf);
}

TEST(FaultHeaders, SettingHeadersOverrideAndAreChecked) {
  auto p = plan_of({{"X-Sagewell-Fault", "error-event"},
                    {"X-Sagewell-Fault-Code", "worker_terminated"},
                    {"X-Sagewell-Fault-Stage", "theory"},
                    {"X-Sagewell-Fault-Detail", ""},
                    {"X-Sagewell-Fault-After", "5"},
                    {"X-Sagewell-Fault-Continue", "2"},
                    {"X-Sagewell-Fault-Stored", "no"},
                    {"X-Sagewell-Fault-Delay-Ms", "3"}});
  EXPECT_EQ(p.code, "worker_terminated");
  EXPECT_EQ(p.stage, "theory");
  EXPECT_EQ(p.detail, std::optional<std::string>(""));
  // No message header was given, so the field stays unset, unlike detail, whose header is present.
  EXPECT_FALSE(p.message);
  EXPECT_EQ(p.after, 5u);
  EXPECT_EQ(p.continue_events, 2u);
  EXPECT_FALSE(p.stored);
  EXPECT_EQ(p.delay_ms, 3);
  // Each entry fails for its own reason: unknown mode, status out of range, status not a number,
  // negative count, argument where none is taken, missing argument, unclear yes or no, delay above
  // 10000.
  for (const auto& bad : std::vector<std::map<std::string, std::string>>{
           {{"X-Sagewell-Fault", "meltdown"}},
           {{"X-Sagewell-Fault", "refuse:200"}},
           {{"X-Sagewell-Fault", "refuse:abc"}},
           {{"X-Sagewell-Fault", "drop:-1"}},
           {{"X-Sagewell-Fault", "crlf:3"}},
           {{"X-Sagewell-Fault", "hold"}},
           {{"X-Sagewell-Fault", "drop"}, {"X-Sagewell-Fault-Stored", "maybe"}},
           {{"X-Sagewell-Fault", "slow"}, {"X-Sagewell-Fault-Delay-Ms", "99999"}}}) {
    auto parsed = from(bad);
    // The assertion leaves the test before std::get could throw. The mode header sorts first in
    // the map, being a prefix of the other names, so the message shows the mode text.
    ASSERT_TRUE(std::holds_alternative<std::string>(parsed)) << bad.begin()->second;
    EXPECT_FALSE(std::get<std::string>(parsed).empty());
  }
}

TEST(FaultJson, SameKeysAsTheHeaders) {
  auto p = fault_from_json({{"mode", "refuse"}, {"status", 422}, {"body", {{"detail", {1, 2}}}}});
  ASSERT_TRUE(std::holds_alternative<FaultPlan>(p));
  EXPECT_EQ(std::get<FaultPlan>(p).status, 422);
  // The body is an object in the request and text in the plan; parsing it again keeps the check
  // free of spacing.
  EXPECT_EQ(json::parse(std::get<FaultPlan>(p).body), (json{{"detail", {1, 2}}}));
  auto q = fault_from_json({{"mode", "end-after"}, {"after", 4}, {"stored", false}});
  EXPECT_EQ(std::get<FaultPlan>(q).after, 4u);
  EXPECT_FALSE(std::get<FaultPlan>(q).stored);
  for (const json& bad : {json::array(), json{{"mode", 3}}, json{{"mode", "drop"}, {"after", 1.5}},
                          json{{"mode", "drop"}, {"stored", {1}}}}) {
    EXPECT_TRUE(std::holds_alternative<std::string>(fault_from_json(bad))) << bad.dump();
  }
}

std::vector<json> events(int n) {
  std::vector<json> out;
  for (int i = 0; i < n; ++i) out.push_back({{"type", "e" + std::to_string(i)}, {"analysis_id", "an-1"}});
  return out;
}

// Joins the chunks of a step before looking at its outcome, because a step that ends the stream
// can still carry frames. With an empty list, last is left untouched.
std::string play(FrameSchedule& s, const std::vector<json>& list, StreamStep::Then* last = nullptr) {
  std::string wire;
  for (const auto& e : list) {
    auto step = s.next(e);
    for (const auto& c : step.chunks) wire += c;
    if (last) *last = step.then;
    if (step.then != StreamStep::Then::carry_on) break;
  }
  return wire;
}

TEST(FrameSchedule, PlainFramesAreDataLinesWithABlankLine) {
  FrameSchedule s(FaultPlan{}, "an-1");
  // The JSON library sorts object keys, which is why analysis_id comes before type although
  // events() lists type first.
  EXPECT_EQ(play(s, events(2)), "data: {\"analysis_id\":\"an-1\",\"type\":\"e0\"}\n\n"
                                "data: {\"analysis_id\":\"an-1\",\"type\":\"e1\"}\n\n");
  EXPECT_TRUE(s.keeps_record());
}

TEST(FrameSchedule, EndAndDropStopAfterTheGivenCount) {
  for (auto mode : {FaultMode::end_after, FaultMode::drop}) {
    FaultPlan plan;
    plan.mode = mode;
    plan.after = 2;
    plan.stored = false;
    FrameSchedule s(plan, "an-1");
    // Starts as carry_on, so the check below fails if the schedule never stops.
    StreamStep::Then then{};
    const auto wire = play(s, events(5), &then);
    EXPECT_EQ(wire.find("e2"), std::string::npos);
    EXPECT_NE(wire.find("e1"), std::string::npos);
    EXPECT_EQ(then, mode == FaultMode::drop ? StreamStep::Then::drop_connection : StreamStep::Then::end_stream);
    EXPECT_TRUE(s.stopped());
    EXPECT_FALSE(s.keeps_record());
  }
}

TEST(FrameSchedule, ErrorEventReplacesTheNextEventOrPrecedesAFewMore) {
  FaultPlan plan;
  plan.mode = FaultMode::error_event;
  plan.after = 1;
  plan.message = "Worker lost";
  FrameSchedule s(plan, "an-1");
  const auto wire = play(s, events(4));
  EXPECT_EQ(wire, "data: {\"analysis_id\":\"an-1\",\"type\":\"e0\"}\n\n"
                  "data: {\"analysis_id\":\"an-1\",\"error_code\":\"http_error\",\"message\":\"Worker lost\","
                  "\"stage\":\"analysis\",\"status_code\":500,\"type\":\"error\"}\n\n");
  EXPECT_FALSE(s.keeps_record());

  // The first schedule has its own copy of the plan, so this change reaches only the next one. It
  // writes e0, the error, e1 and e2, then ends.
  plan.continue_events = 2;
  FrameSchedule more(plan, "an-1");
  const auto longer = play(more, events(6));
  EXPECT_NE(longer.find("\"e2\""), std::string::npos);
  EXPECT_EQ(longer.find("\"e3\""), std::string::npos);
}

TEST(FrameSchedule, CrlfCommentsAndMalformedFraming) {
  FaultPlan crlf;
  crlf.mode = FaultMode::crlf;
  FrameSchedule a(crlf, "an-1");
  EXPECT_EQ(play(a, events(1)), "data: {\"analysis_id\":\"an-1\",\"type\":\"e0\"}\r\n\r\n");

  FaultPlan comments;
  comments.mode = FaultMode::comments;
  FrameSchedule b(comments, "an-1");
  const auto wire = play(b, events(4));
  // Searching backwards from position 0 can only match at the start, so this tests how the stream
  // begins.
  EXPECT_EQ(wire.rfind("retry: 3000\n\n: keep-alive 0\n\ndata: ", 0), 0u);
  // Four events are enough for both extras: event 1 brings the progress frame and event 2 the id.
  EXPECT_NE(wire.find("event: progress\ndata: "), std::string::npos);
  EXPECT_NE(wire.find("id: 2\n\n"), std::string::npos);

  FaultPlan malformed;
  malformed.mode = FaultMode::malformed;
  FrameSchedule c(malformed, "an-1");
  const auto bad = play(c, events(4));
  // Events 1 and 3 are preceded by the first two broken frames, so four events show both.
  EXPECT_NE(bad.find("data: {\"type\": \"theory_unit_thinking_delta\", \"delta\": \"unterminated\n\n"), std::string::npos);
  EXPECT_NE(bad.find("data:{\"type\":\"debate_start\"}\n\n"), std::string::npos);
}

TEST(FrameSchedule, SplitCharactersCutInsideTheFirstMultiByteCharacter) {
  // The dash is the bytes E2 80 94. The expected second piece is written as two literals because
  // "b" is a hex digit and would otherwise be read as part of the escape before it.
  EXPECT_EQ(split_inside_character("data: a—b\n\n"),
            (std::vector<std::string>{"data: a\xE2", "\x80\x94" "b\n\n"}));
  EXPECT_EQ(split_inside_character("plain"), std::vector<std::string>{"plain"});
  FaultPlan plan;
  plan.mode = FaultMode::split_utf8;
  FrameSchedule s(plan, "an-1");
  const auto step = s.next({{"type", "x"}, {"message", "é"}});
  ASSERT_EQ(step.chunks.size(), 2u);
  EXPECT_EQ(step.chunks[0] + step.chunks[1], "data: {\"message\":\"é\",\"type\":\"x\"}\n\n");
}

}  // namespace
}  // namespace sagewell::engine
