// The analysis stream and stored analyses over real HTTP against the in-process server: whole
// Quick and Deep runs, ownership, refusals, every injected fault, and many streams at once.
#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <nlohmann/json.hpp>
#include <set>
#include <thread>

#include "testing/test_server.h"

namespace sagewell {
namespace {

using nlohmann::json;
using testing::TestServer;

// Both request builders use this text, and the load test appends a variant number to it, so
// changing it changes the input of nearly every run here.
const char* kBrief =
    "Should we open a second bakery location in Lyon for $250,000? Annual revenue is $600,000 at "
    "an 18% margin.";

// Builds a fresh object on each call, so a test can alter its copy, as the load test does with the
// effort level. Mode "simple" is what makes a run end with "simple_completed".
json quick_request() {
  return {{"problem_statement", kBrief},
          {"analysis_mode", "simple"},
          {"effort_level", "medium"},
          {"feasibility_threshold", 60},
          {"theory_network_density", 12000}};
}

// Mode "full" brings in the validation phase, whose events the Deep test counts. The repair and
// restart limits are passed here and left out of the Quick request.
json deep_request() {
  return {{"problem_statement", kBrief},
          {"analysis_mode", "full"},
          {"effort_level", "medium"},
          {"feasibility_threshold", 70},
          {"max_repair_iterations", 2},
          {"max_veto_restarts", 1},
          {"theory_network_density", 12000}};
}

// What came back from one stream request: status, headers, the body exactly as received and the
// chunks it arrived in, and whether the transfer ended cleanly.
struct StreamReply {
  int status = 0;
  httplib::Headers headers;
  std::string body;
  // Kept beside the joined body because joining hides where one read ended, and the
  // split-character test needs those boundaries.
  std::vector<std::string> chunks;
  // False when the connection closes before the chunked body is properly terminated, even if a
  // status and many events had arrived by then.
  bool complete_transfer = false;
};

// Frames as the client reads them: split at two line feeds, "data: " then one JSON value; other
// frames (comments, "event:" or "id:" lines, "data:" without the blank, bad JSON) are skipped.
struct Frames {
  std::vector<json> events;
  // Counts frames with content that gave no event. Blank pieces do not count, so an undisturbed
  // run gives exactly 0.
  std::size_t skipped = 0;
};

// Cuts the body at each "\n\n" and hands every piece, then the remainder, to `take`, which either
// adds an event or raises the skipped count. It never throws on bad input, so the fault tests can
// pass it damaged streams.
Frames parse_frames(const std::string& body) {
  Frames out;
  std::size_t start = 0;
  // Takes its piece by value because it trims it in place.
  auto take = [&](std::string piece) {
    const auto first = piece.find_first_not_of(" \t\r\n");
    if (first == std::string::npos) return;
    // Trims both ends: for "\ndata: {}" the first kept index is 1 and the last is 8, so 8 - 1 + 1
    // = 8 characters remain.
    piece = piece.substr(first, piece.find_last_not_of(" \t\r\n") - first + 1);
    // With position 0, `rfind` can match only at the very start, so this is a prefix test. A frame
    // that opens with an "event:" line is skipped even when a valid "data: " line follows it.
    if (piece.rfind("data: ", 0) != 0) {
      ++out.skipped;
      return;
    }
    // The `false` turns parse exceptions off; bad JSON comes back as a discarded value instead.
    // The 6 is the length of "data: ".
    auto value = json::parse(piece.substr(6), nullptr, false);
    if (value.is_discarded()) {
      ++out.skipped;
      return;
    }
    out.events.push_back(std::move(value));
  };
  for (auto at = body.find("\n\n"); at != std::string::npos; at = body.find("\n\n", start)) {
    take(body.substr(start, at - start));
    start = at + 2;
  }
  // What follows the last separator is read too. This is where a frame cut off by a dropped
  // connection ends up, and the whole body when it holds no "\n\n" at all.
  take(body.substr(start));
  return out;
}

// Expects each event to be an object with a "type" key, since indexing a const JSON object does
// not add a missing one.
std::size_t count_type(const Frames& f, const std::string& type) {
  return std::count_if(f.events.begin(), f.events.end(), [&](const json& e) { return e["type"] == type; });
}

// All tests of the suite share one server, its accounts and its stored runs. A fault armed for an
// account also outlives the test that armed it, so such a test has to use it up or clear it before
// it ends.
class AnalysisApiTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    // With this flag the stream route reads the fault headers, and the /testing/faults routes are
    // registered at all.
    server_ = new TestServer({.test_faults = true});
    server_->add_user("ada", "client", "client-ada");
    server_->add_user("bo", "client", "client-bo");
    // An account that can log in but lacks the client role, so the role check can be told apart
    // from the token check.
    server_->add_user("ivy", "auditor", "client-ivy");
    ada_ = server_->login("ada");
    bo_ = server_->login("bo");
  }
  static void TearDownTestSuite() { delete server_; }

  // Sends one stream request and gathers the reply through a content receiver, so the arrival of
  // each piece can be seen. The default token is read at each call, after the suite setup has
  // filled it; an empty token sends no Authorization header.
  static StreamReply stream(const json& body, httplib::Headers headers = {}, const std::string& token = ada_) {
    auto client = server_->client();
    StreamReply reply;
    httplib::Request req;
    req.method = "POST";
    req.path = "/analysis/run/stream";
    req.headers = std::move(headers);
    if (!token.empty()) req.headers.emplace("Authorization", "Bearer " + token);
    req.headers.emplace("Content-Type", "application/json");
    req.body = body.dump();
    // Returning true asks for more data; false would cancel the transfer and make it look cut off.
    req.content_receiver = [&reply](const char* data, std::size_t length, std::uint64_t, std::uint64_t) {
      reply.chunks.emplace_back(data, length);
      reply.body.append(data, length);
      return true;
    };
    httplib::Response res;
    httplib::Error error = httplib::Error::Success;
    // `send` reports whether the transfer succeeded as a whole. Status and headers are copied
    // whatever it returns, because the drop test expects a failed transfer that still delivered
    // events.
    reply.complete_transfer = client.send(req, res, error);
    reply.status = res.status;
    reply.headers = res.headers;
    // Falls back to the body in the response when the receiver got nothing, so callers read
    // refusals and streams from the same field.
    if (reply.body.empty()) reply.body = res.body;
    return reply;
  }

  // The id goes into the path as given, so characters with a meaning in URLs must already be
  // percent-encoded. The result is null when no answer came; test it before reading from it where
  // that can happen.
  static httplib::Result get_analysis(const std::string& id, const std::string& token = ada_) {
    auto client = server_->client();
    httplib::Headers headers;
    if (!token.empty()) headers.emplace("Authorization", "Bearer " + token);
    return client.Get("/analysis/" + id, headers);
  }

  // Takes the id from the first event that carries one, so it also works for streams that end
  // without a terminal event. Gives an empty string if there is none.
  static std::string analysis_id(const Frames& f) {
    for (const auto& e : f.events) {
      if (e.contains("analysis_id")) return e["analysis_id"];
    }
    return "";
  }

  static httplib::Headers fault(std::initializer_list<std::pair<const char*, std::string>> pairs) {
    httplib::Headers h;
    for (const auto& [k, v] : pairs) h.emplace(k, v);
    return h;
  }

  static TestServer* server_;
  static std::string ada_, bo_;
};
TestServer* AnalysisApiTest::server_ = nullptr;
std::string AnalysisApiTest::ada_;
std::string AnalysisApiTest::bo_;

// The checks common to every undamaged run. A failed ASSERT in here leaves only this helper, and
// the calling test carries on.
void expect_whole_run(const StreamReply& reply, const Frames& f) {
  EXPECT_EQ(reply.status, 200);
  EXPECT_TRUE(reply.complete_transfer);
  EXPECT_EQ(httplib::detail::get_header_value(reply.headers, "Content-Type", 0, ""), std::string("text/event-stream"));
  EXPECT_EQ(f.skipped, 0u);
  // A lower bound instead of an exact count, so the engine may change its number of events. It
  // also guards the front() and back() calls below.
  ASSERT_GT(f.events.size(), 30u);
  EXPECT_EQ(f.events.front()["type"], "debate_start");
  EXPECT_EQ(f.events.back()["type"], "complete");
  const auto id = f.events.front()["analysis_id"].get<std::string>();
  EXPECT_FALSE(id.empty());
  for (const auto& e : f.events) EXPECT_EQ(e["analysis_id"], id) << e["type"];
}

TEST_F(AnalysisApiTest, QuickRunStreamsToCompleteAndItsRecordIsStored) {
  const auto reply = stream(quick_request());
  const auto f = parse_frames(reply.body);
  expect_whole_run(reply, f);
  const auto& output = f.events.back()["output"];
  EXPECT_EQ(output["mode_used"], "simple");
  EXPECT_EQ(output["termination_reason"], "simple_completed");
  EXPECT_EQ(count_type(f, "termination"), 1u);
  auto stored = get_analysis(output["id"]);
  ASSERT_TRUE(stored);
  ASSERT_EQ(stored->status, 200);
  // Compares parsed values, so spacing and key order do not matter. The record is stored before
  // "complete" is sent, so this lookup cannot find the run still marked running.
  EXPECT_EQ(json::parse(stored->body), output);
}

TEST_F(AnalysisApiTest, DeepRunStreamsValidationAndItsRecordIsStored) {
  const auto reply = stream(deep_request());
  const auto f = parse_frames(reply.body);
  expect_whole_run(reply, f);
  EXPECT_GT(count_type(f, "practicality_unit_complete"), 0u);
  EXPECT_GT(count_type(f, "monitor_aggregating"), 0u);
  const auto& output = f.events.back()["output"];
  EXPECT_EQ(output["mode_used"], "full");
  EXPECT_NE(output["termination_reason"], "simple_completed");
  EXPECT_EQ(json::parse(get_analysis(output["id"])->body), output);
}

TEST_F(AnalysisApiTest, StoredAnalysesAreVisibleToTheirOwnerOnly) {
  const auto f = parse_frames(stream(quick_request()).body);
  const auto id = analysis_id(f);
  EXPECT_EQ(get_analysis(id, ada_)->status, 200);
  // Runs are looked up by owner and id together, so another account's run gets the same 404 as an
  // id that does not exist.
  EXPECT_EQ(get_analysis(id, bo_)->status, 404);
  EXPECT_EQ(get_analysis("an-does-not-exist")->status, 404);
  EXPECT_EQ(get_analysis(id, "")->status, 401);
  // Decodes to ' OR '1'='1, which must be treated as an ordinary id that matches no record.
  EXPECT_EQ(get_analysis("%27%20OR%20%271%27%3D%271")->status, 404);
}

// Goes through the refusals in the order the route checks: token, role, JSON syntax, field values,
// then the agent catalogue.
TEST_F(AnalysisApiTest, RefusalsExplainThemselves) {
  const auto no_token = stream(quick_request(), {}, "");
  EXPECT_EQ(no_token.status, 401);
  EXPECT_NE(no_token.body.find("missing authorization token"), std::string::npos);

  const auto wrong_role = stream(quick_request(), {}, server_->login("ivy"));
  EXPECT_EQ(wrong_role.status, 403);
  EXPECT_NE(wrong_role.body.find("client role required"), std::string::npos);

  auto client = server_->client();
  // Posts directly because `stream` serialises a JSON value and so cannot send malformed text.
  auto malformed = client.Post("/analysis/run/stream", {{"Authorization", "Bearer " + ada_}}, "{not json",
                               "application/json");
  ASSERT_TRUE(malformed);
  EXPECT_EQ(malformed->status, 400);
  EXPECT_TRUE(json::parse(malformed->body)["detail"].is_string());

  // Valid JSON with text where a number belongs: this gets past the 400 for syntax and is answered
  // with 422 and the name of the field.
  const auto invalid = stream({{"problem_statement", "Open?"}, {"feasibility_threshold", "high"}});
  ASSERT_EQ(invalid.status, 422);
  const auto body = json::parse(invalid.body);
  EXPECT_EQ(body["error_code"], "invalid_request");
  EXPECT_EQ(body["stage"], "request");
  EXPECT_EQ(body["field"], "feasibility_threshold");
  EXPECT_FALSE(body["detail"].get<std::string>().empty());
  EXPECT_FALSE(body["message"].get<std::string>().empty());

  // Well-formed as a request, so it passes parsing and is refused only when the ids are compared
  // with the published agents.
  const auto unknown = stream({{"problem_statement", "Open?"}, {"enabled_theory_agent_ids", {"agent-nope"}}});
  EXPECT_EQ(unknown.status, 422);
  EXPECT_EQ(json::parse(unknown.body)["error_code"], "unknown_theory_agents");
}

TEST_F(AnalysisApiTest, InjectedRefusalsCarryTheGivenStatusAndBody) {
  // Mode, status and body in a single header. The body has colons of its own, so everything after
  // the second colon belongs to it.
  const auto as_json = stream(quick_request(), fault({{"X-Sagewell-Fault",
                                                       R"(refuse:503:{"error_code":"worker_terminated","detail":"lost"})"}}));
  EXPECT_EQ(as_json.status, 503);
  EXPECT_EQ(json::parse(as_json.body), (json{{"error_code", "worker_terminated"}, {"detail", "lost"}}));
  EXPECT_EQ(httplib::detail::get_header_value(as_json.headers, "Content-Type", 0, ""), std::string("application/json"));

  // The same fault spread over three headers. This body does not parse as JSON, which is why it
  // goes out as text/plain.
  const auto as_text = stream(quick_request(), fault({{"X-Sagewell-Fault", "refuse"},
                                                      {"X-Sagewell-Fault-Status", "502"},
                                                      {"X-Sagewell-Fault-Body", "<html>Bad gateway</html>"}}));
  EXPECT_EQ(as_text.status, 502);
  EXPECT_EQ(as_text.body, "<html>Bad gateway</html>");
  EXPECT_EQ(httplib::detail::get_header_value(as_text.headers, "Content-Type", 0, ""), std::string("text/plain"));

  const auto empty = stream(quick_request(), fault({{"X-Sagewell-Fault", "refuse:503"}}));
  EXPECT_EQ(empty.status, 503);
  EXPECT_EQ(empty.body, "");

  const auto bad = stream(quick_request(), fault({{"X-Sagewell-Fault", "explode"}}));
  EXPECT_EQ(bad.status, 400);
  EXPECT_EQ(json::parse(bad.body)["error_code"], "invalid_fault");
}

TEST_F(AnalysisApiTest, InjectedErrorEventEndsTheStreamAndKeepsNoRecord) {
  const auto reply = stream(quick_request(), fault({{"X-Sagewell-Fault", "error-event:exception:KeyError"},
                                                    {"X-Sagewell-Fault-After", "4"},
                                                    {"X-Sagewell-Fault-Stage", "practicality"},
                                                    {"X-Sagewell-Fault-Detail", "missing key 'score'"}}));
  EXPECT_TRUE(reply.complete_transfer);
  const auto f = parse_frames(reply.body);
  // Four real events, then the injected error: 4 + 1 = 5.
  ASSERT_EQ(f.events.size(), 5u);
  const auto& error = f.events.back();
  EXPECT_EQ(error["type"], "error");
  EXPECT_EQ(error["error_code"], "exception:KeyError");
  EXPECT_EQ(error["stage"], "practicality");
  EXPECT_EQ(error["detail"], "missing key 'score'");
  EXPECT_FALSE(error.contains("message"));
  EXPECT_EQ(error["analysis_id"], analysis_id(f));
  // This plan does not keep the record, so the finished run is forgotten and the lookup finds
  // nothing.
  EXPECT_EQ(get_analysis(analysis_id(f))->status, 404);

  const auto continued = stream(quick_request(), fault({{"X-Sagewell-Fault", "error-event"},
                                                        {"X-Sagewell-Fault-After", "2"},
                                                        {"X-Sagewell-Fault-Continue", "3"}}));
  const auto g = parse_frames(continued.body);
  // Two events before the error, the error itself at index 2, and three after it: 2 + 1 + 3 = 6.
  // No code or stage was given, so the defaults are checked as well.
  ASSERT_EQ(g.events.size(), 6u);
  EXPECT_EQ(g.events[2]["type"], "error");
  EXPECT_EQ(g.events[2]["error_code"], "http_error");
  EXPECT_EQ(g.events[2]["stage"], "analysis");
  EXPECT_NE(g.events[5]["type"], "error");
}

TEST_F(AnalysisApiTest, EarlyEndWithoutTerminalEventLeavesARecoverableRecordOrNone) {
  for (const bool stored : {true, false}) {
    const auto reply = stream(quick_request(), fault({{"X-Sagewell-Fault", "end-after:7"},
                                                      {"X-Sagewell-Fault-Stored", stored ? "yes" : "no"}}));
    // The stream ends cleanly although no terminal event was sent; only the drop fault breaks the
    // transfer.
    EXPECT_TRUE(reply.complete_transfer);
    const auto f = parse_frames(reply.body);
    ASSERT_EQ(f.events.size(), 7u);
    EXPECT_EQ(count_type(f, "complete") + count_type(f, "error"), 0u);
    auto record = get_analysis(analysis_id(f));
    // The server stores or forgets the run before it ends the response, so the lookup sees the
    // settled state and not a 409 for a running analysis.
    EXPECT_EQ(record->status, stored ? 200 : 404) << stored;
    if (stored) {
      EXPECT_EQ(json::parse(record->body)["id"], analysis_id(f));
      // The record holds the full result, although only seven events reached the client.
      EXPECT_FALSE(json::parse(record->body)["recommendations"].empty());
    }
  }
  const auto nothing = stream(quick_request(), fault({{"X-Sagewell-Fault", "end-after:0"}}));
  EXPECT_EQ(nothing.status, 200);
  EXPECT_TRUE(parse_frames(nothing.body).events.empty());
}

TEST_F(AnalysisApiTest, DroppedConnectionCutsTheTransferAfterTheGivenEvents) {
  for (const bool stored : {true, false}) {
    const auto reply = stream(quick_request(), fault({{"X-Sagewell-Fault", "drop"},
                                                      {"X-Sagewell-Fault-After", "12"},
                                                      {"X-Sagewell-Fault-Stored", stored ? "true" : "false"}}));
    // A drop ends the response without the final chunk, which the client reports as a failed
    // transfer. The 12 events sent before it still parse.
    EXPECT_FALSE(reply.complete_transfer);
    const auto f = parse_frames(reply.body);
    EXPECT_EQ(f.events.size(), 12u);
    EXPECT_EQ(get_analysis(analysis_id(f))->status, stored ? 200 : 404) << stored;
  }
}

TEST_F(AnalysisApiTest, CrlfFramingUsesCarriageReturnLineFeedSeparators) {
  const auto reply = stream(quick_request(), fault({{"X-Sagewell-Fault", "crlf"}}));
  EXPECT_TRUE(reply.complete_transfer);
  // In "\r\n\r\n" a carriage return stands between the line feeds, so the separator the client
  // looks for never occurs.
  EXPECT_EQ(reply.body.find("\n\n"), std::string::npos);
  EXPECT_EQ(reply.body.rfind("data: {", 0), 0u);
  EXPECT_NE(reply.body.find("}\r\n\r\ndata: {"), std::string::npos);
  // Read with line-feed separators only, the whole body is one frame that is not valid JSON.
  const auto f = parse_frames(reply.body);
  EXPECT_TRUE(f.events.empty());
  EXPECT_EQ(f.skipped, 1u);
}

TEST_F(AnalysisApiTest, SplitCharactersArriveInSeparateChunksAndReassembleIntact) {
  const auto reply = stream(quick_request(), fault({{"X-Sagewell-Fault", "split-utf8"}}));
  // Steps back over the trailing continuation bytes to the lead byte and compares what is there
  // with the length the lead announces. For "—" (E2 80 94), a chunk ending in E2 80 has 1
  // continuation and length 3; 1 + 1 < 3, so it is split. With all three bytes, 2 + 1 < 3 is
  // false.
  auto ends_inside_character = [](const std::string& chunk) {
    // A lead byte or continuation without its full sequence at the end of the chunk.
    std::size_t i = chunk.size();
    std::size_t continuation = 0;
    // The mask keeps the top two bits; 10 marks a UTF-8 continuation byte.
    while (i > 0 && (static_cast<unsigned char>(chunk[i - 1]) & 0xC0) == 0x80) {
      --i;
      ++continuation;
    }
    // A chunk of continuation bytes alone has no lead byte to judge by. The split is counted at
    // the chunk that ends with the lead.
    if (i == 0) return false;
    const auto lead = static_cast<unsigned char>(chunk[i - 1]);
    const std::size_t length = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 1;
    return length > 1 && continuation + 1 < length;
  };
  const auto split = std::count_if(reply.chunks.begin(), reply.chunks.end(), ends_inside_character);
  EXPECT_GT(split, 0);
  const auto f = parse_frames(reply.body);
  expect_whole_run(reply, f);
  EXPECT_NE(f.events.front()["message"].get<std::string>().find("—"), std::string::npos);
}

TEST_F(AnalysisApiTest, CommentsEventAndIdLinesSurroundTheRealEvents) {
  // An undisturbed run of the same request gives the number of real events to expect, so the test
  // does not depend on a fixed count.
  const auto plain = parse_frames(stream(quick_request()).body);
  const auto reply = stream(quick_request(), fault({{"X-Sagewell-Fault", "comments"}}));
  EXPECT_NE(reply.body.find("\n: keep-alive"), std::string::npos);
  EXPECT_NE(reply.body.find("\nevent: progress\ndata: "), std::string::npos);
  EXPECT_NE(reply.body.find("\nid: "), std::string::npos);
  const auto f = parse_frames(reply.body);
  EXPECT_GT(f.skipped, 10u);
  ASSERT_EQ(f.events.size(), plain.events.size());
  EXPECT_EQ(f.events.back()["type"], "complete");
}

TEST_F(AnalysisApiTest, MalformedFramesAreMixedInWithoutLosingRealEvents) {
  const auto plain = parse_frames(stream(quick_request()).body);
  const auto reply = stream(quick_request(), fault({{"X-Sagewell-Fault", "malformed"}}));
  // Without the blank after the colon the prefix test fails, so this frame counts as skipped
  // although its JSON might be valid.
  EXPECT_NE(reply.body.find("data:{\"type\""), std::string::npos);
  const auto f = parse_frames(reply.body);
  EXPECT_GT(f.skipped, 10u);
  ASSERT_EQ(f.events.size(), plain.events.size());
  EXPECT_EQ(f.events.back()["type"], "complete");
}

TEST_F(AnalysisApiTest, SlowStreamStillCompletes) {
  const auto reply = stream(quick_request(), fault({{"X-Sagewell-Fault", "slow:1"}}));
  // The answer names only the mode, without the ":1" of the request.
  EXPECT_EQ(httplib::detail::get_header_value(reply.headers, "X-Sagewell-Fault", 0, ""), std::string("slow"));
  expect_whole_run(reply, parse_frames(reply.body));
}

TEST_F(AnalysisApiTest, ArmedFaultAppliesToTheAccountsNextStreamOnly) {
  auto client = server_->client();
  auto armed = client.Post("/testing/faults", {{"Authorization", "Bearer " + ada_}},
                           json{{"mode", "refuse"}, {"status", 500}, {"body", {{"detail", "boom"}}}}.dump(),
                           "application/json");
  ASSERT_TRUE(armed);
  EXPECT_EQ(armed->status, 200);
  // Runs while the fault is still armed for the first account, which shows that faults are kept
  // per user.
  EXPECT_EQ(stream(quick_request(), {}, bo_).status, 200);  // another account is not affected
  const auto refused = stream(quick_request());
  EXPECT_EQ(refused.status, 500);
  EXPECT_EQ(json::parse(refused.body), (json{{"detail", "boom"}}));
  // The refused request took the fault off the board, so the next one runs normally.
  EXPECT_EQ(stream(quick_request()).status, 200);

  auto bad = client.Post("/testing/faults", {{"Authorization", "Bearer " + ada_}},
                         json{{"mode", "drop"}, {"after", "many"}}.dump(), "application/json");
  EXPECT_EQ(bad->status, 400);
  client.Post("/testing/faults", {{"Authorization", "Bearer " + ada_}}, json{{"mode", "crlf"}}.dump(),
              "application/json");
  EXPECT_EQ(client.Delete("/testing/faults", {{"Authorization", "Bearer " + ada_}})->status, 200);
  // Had the cleared "crlf" fault still been armed, the whole body would have counted as one
  // skipped frame.
  EXPECT_EQ(parse_frames(stream(quick_request()).body).skipped, 0u);
}

TEST(AnalysisApiWithoutFaults, FaultHeadersAreIgnoredUnlessTheServerAllowsThem) {
  TestServer server;
  server.add_user("ada", "client", "client-ada");
  const auto token = server.login("ada");
  auto client = server.client();
  auto res = client.Post("/analysis/run/stream",
                         {{"Authorization", "Bearer " + token}, {"X-Sagewell-Fault", "refuse:500"}},
                         quick_request().dump(), "application/json");
  ASSERT_TRUE(res);
  EXPECT_EQ(res->status, 200);
  EXPECT_EQ(parse_frames(res->body).events.back()["type"], "complete");
  // Without the flag the fault routes are never registered, hence 404 and not a refusal.
  EXPECT_EQ(client.Post("/testing/faults", {{"Authorization", "Bearer " + token}}, "{\"mode\":\"crlf\"}",
                        "application/json")->status, 404);
}

TEST(AnalysisApiCatalogue, RunsTheCatalogueCannotServeAreRefusedBeforeStreaming) {
  // Has a server of its own because it changes the agents table, which would break the runs of
  // other tests.
  TestServer server;
  server.add_user("ada", "client", "client-ada");
  const auto token = server.login("ada");
  server.runtime().db().exec("UPDATE agents SET status = 'draft' WHERE network_type = 'theory'");
  auto client = server.client();
  auto res = client.Post("/analysis/run/stream", {{"Authorization", "Bearer " + token}},
                         quick_request().dump(), "application/json");
  ASSERT_TRUE(res);
  EXPECT_EQ(res->status, 409);
  const auto body = json::parse(res->body);
  EXPECT_EQ(body["error_code"], "no_theory_agents");
  EXPECT_EQ(body["stage"], "theory_selection");
  EXPECT_NE(body["detail"].get<std::string>().find("theory"), std::string::npos);
  EXPECT_FALSE(body["message"].get<std::string>().empty());

  // Publishes theory agents again, so the Deep run gets past the first refusal and is stopped by
  // the lack of practicality agents.
  server.runtime().db().exec(
      "UPDATE agents SET status = 'published' WHERE network_type = 'theory' AND id <> 'agent-resource-based-view';"
      "UPDATE agents SET status = 'draft' WHERE network_type = 'practicality'");
  auto deep = client.Post("/analysis/run/stream", {{"Authorization", "Bearer " + token}},
                          deep_request().dump(), "application/json");
  EXPECT_EQ(deep->status, 409);
  EXPECT_EQ(json::parse(deep->body)["error_code"], "no_practicality_agents");
}

// Many analyses at once on loopback: every stream holds after its first event until all of them
// are running at the same time, then each completes with its own stored record.
TEST(AnalysisApiLoad, FiftySimultaneousStreamsAllComplete) {
  // Also sets the hold count and the account's stream limit. It must stay below the server's 64
  // threads: each held stream occupies a worker, and with too few workers the streams would wait
  // for each other until the hold times out.
  constexpr int kStreams = 50;
  // One account stands for many clients here, so its share of open streams is the whole server's.
  TestServer server({.test_faults = true, .threads = 64,
                     .adjust = [](Settings& s) { s.max_streams_per_account = kStreams; }});
  server.add_user("ada", "client", "client-ada");
  const auto token = server.login("ada");
  std::vector<std::thread> threads;
  // Each thread writes only its own element, so this needs no lock; `problems` grows from several
  // threads and does.
  std::vector<std::string> ids(kStreams);
  std::mutex problems_mutex;
  std::vector<std::string> problems;
  for (int i = 0; i < kStreams; ++i) {
    // `i` is copied because the loop goes on changing it; the rest is captured by reference and
    // outlives the threads, which are joined below.
    threads.emplace_back([&, i] {
      auto client = server.client();
      client.set_read_timeout(180, 0);  // streams wait for each other, up to 120 s on a busy machine
      auto body = quick_request();
      body["effort_level"] = "low";
      body["problem_statement"] = std::string(kBrief) + " Variant " + std::to_string(i) + ".";
      const httplib::Headers headers = {{"Authorization", "Bearer " + token},
                                        {"X-Sagewell-Fault", "hold:" + std::to_string(kStreams)}};
      auto res = client.Post("/analysis/run/stream", headers, body.dump(), "application/json");
      // On a starved machine a client thread may send its request later than the server waits
      // on a fresh connection; such a connection is closed before any answer and is retried.
      for (int retry = 0; retry < 2 && !res && res.error() != httplib::Error::Success; ++retry) {
        res = client.Post("/analysis/run/stream", headers, body.dump(), "application/json");
      }
      if (!res || res->status != 200) {
        std::lock_guard lock(problems_mutex);
        problems.push_back(res ? "status " + std::to_string(res->status) : "error " + httplib::to_string(res.error()));
        return;
      }
      const auto f = parse_frames(res->body);
      // Status 200 is sent before the run's outcome is known. A hold that times out, for example,
      // shows up only as an "error" event inside the stream.
      if (f.events.empty() || f.events.back()["type"] != "complete" || f.skipped != 0 ||
          count_type(f, "error") != 0) {
        std::lock_guard lock(problems_mutex);
        problems.push_back(f.events.empty() ? "no events" : f.events.back().dump().substr(0, 200));
        return;
      }
      ids[i] = f.events.back()["output"]["id"];
    });
  }
  for (auto& t : threads) t.join();
  // The message is evaluated only when the check fails, so front() is never called on an empty
  // list.
  EXPECT_TRUE(problems.empty()) << problems.size() << " failed streams, first: " << problems.front();
  // Duplicate ids would make the set smaller. One failed thread leaves a single blank that still
  // counts as distinct, so this check relies on the one above.
  EXPECT_EQ(std::set<std::string>(ids.begin(), ids.end()).size(), static_cast<std::size_t>(kStreams));
  auto count = server.runtime().db().prepare("SELECT COUNT(*) FROM analyses WHERE owner = 'ada'");
  ASSERT_TRUE(count.step());
  EXPECT_EQ(count.integer(0), kStreams);
}

}  // namespace
}  // namespace sagewell
