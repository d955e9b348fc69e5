// Per-account bounds on saved client data over real HTTP: each bound refuses with 413 and a body
// naming it, the list is whole (as the interface reads it) or paged, and an analysis's context
// and an account's open streams are bounded too.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <string>
#include <thread>

#include "testing/raw_socket.h"
#include "testing/test_server.h"

namespace sagewell {
namespace {

using nlohmann::json;
using testing::TestServer;

httplib::Headers bearer(const std::string& token) { return {{"Authorization", "Bearer " + token}}; }

// Runs each test against its own server with bounds small enough to reach in a few requests. Two
// client accounts exist, so a test can show that filling one leaves the other alone.
class ClientDataBounds : public ::testing::Test {
 protected:
  // The body bound of 262,144 bytes is well above the entry bound of 10,000, so an oversized entry
  // gets as far as the entry check and is refused by that name and not for its body size.
  ClientDataBounds()
      : server_({.max_body_bytes = 256 * 1024, .adjust = [](Settings& s) {
                   s.max_label_bytes = 32;
                   s.max_entry_bytes = 10'000;
                   // The total is below four full entries (4 x 10,000), so the account's byte
                   // bound and its entry count can each be reached separately.
                   s.max_account_data_bytes = 25'000;
                   s.max_account_entries = 4;
                 }}) {
    server_.add_user("ada", "client", "client-ada");
    server_.add_user("bo", "client", "client-bo");
    ada_ = server_.login("ada");
    bo_ = server_.login("bo");
  }

  // The client id is passed apart from the token, because the route takes the account from the
  // path and checks it against the caller. The result is empty when no HTTP answer came, so it is
  // tested before it is read.
  httplib::Result save(const std::string& token, const std::string& client, const std::string& label,
                       const std::string& content) {
    return server_.client().Post("/clients/" + client + "/data", bearer(token),
                                 json{{"label", label}, {"content", content}}.dump(), "application/json");
  }

  TestServer server_;
  std::string ada_, bo_;
};

TEST_F(ClientDataBounds, EachBoundRefusesWithItsName) {
  // Sizes count label plus text. The saved cases add 42, 10,001 and 10,001 bytes, 20,044 in all;
  // "d" would make that 25,045 and is refused, while "e" makes it 24,045 and fits. "f" would fit
  // by bytes too, so its refusal comes from the count alone.
  struct Case {
    const char* name;
    std::string label;
    std::size_t content_bytes;
    int status;
    const char* limit;  // "" when saved
  };
  // In order: the account fills up as the cases go.
  const Case cases[] = {
      {"label at the bound", std::string(32, 'l'), 10, 201, ""},
      {"label one byte over", std::string(33, 'l'), 10, 413, "entry_label_bytes"},
      {"text at the bound", "a", 10'000, 201, ""},
      {"text one byte over", "b", 10'001, 413, "entry_content_bytes"},
      {"fills the account to 20,043 bytes", "c", 10'000, 201, ""},
      {"would pass the account's total", "d", 5'000, 413, "account_data_bytes"},
      {"fourth entry fits the total", "e", 4'000, 201, ""},
      {"fifth entry passes the count", "f", 1, 413, "account_entries"},
  };
  for (const auto& c : cases) {
    auto res = save(ada_, "client-ada", c.label, std::string(c.content_bytes, 'x'));
    // Stops the test at once, since a missing answer cannot be read and the later cases depend on
    // what the earlier ones saved.
    ASSERT_TRUE(res) << c.name;
    EXPECT_EQ(res->status, c.status) << c.name << ": " << res->body;
    if (c.status != 413) continue;
    const auto body = json::parse(res->body);
    EXPECT_EQ(body["limit"], c.limit) << c.name;
    EXPECT_TRUE(body["max"].is_number()) << c.name;
    // The sentence for people must quote the same number as the machine-readable max, so the two
    // cannot drift apart unnoticed.
    EXPECT_NE(body["detail"].get<std::string>().find(std::to_string(body["max"].get<std::size_t>())), std::string::npos)
        << c.name << ": " << body["detail"];
  }
  // Another account's store is its own.
  auto other = save(bo_, "client-bo", "mine", std::string(10'000, 'y'));
  ASSERT_TRUE(other);
  EXPECT_EQ(other->status, 201);
  // Deleting frees room again.
  auto list = server_.client().Get("/clients/client-ada/data", bearer(ada_));
  ASSERT_TRUE(list);
  const auto entries = json::parse(list->body);
  // Four of the eight cases were saved; a refused one must leave no row behind.
  ASSERT_EQ(entries.size(), 4u);
  // The listing gives ids as text, so the id goes into the path as it is. Removing one entry takes
  // the count from 4 to 3, which leaves room for "g".
  auto removed = server_.client().Delete("/clients/client-ada/data/" + entries[0]["id"].get<std::string>(), bearer(ada_));
  ASSERT_TRUE(removed);
  EXPECT_EQ(removed->status, 200);
  auto again = save(ada_, "client-ada", "g", "fits now");
  ASSERT_TRUE(again);
  EXPECT_EQ(again->status, 201) << again->body;
}

TEST_F(ClientDataBounds, AnUploadWhoseTextPassesTheEntryBoundIsRefused) {
  // The upload has no label field: the file name "big.txt" serves as the label and is within 32
  // bytes, so the text, one byte over, is what gets refused.
  httplib::MultipartFormDataItems items = {{"file", std::string(10'001, 'z'), "big.txt", "text/plain"}};
  auto res = server_.client().Post("/clients/client-ada/data/upload", bearer(ada_), items);
  ASSERT_TRUE(res);
  EXPECT_EQ(res->status, 413);
  EXPECT_EQ(json::parse(res->body)["limit"], "entry_content_bytes");
}

TEST_F(ClientDataBounds, TheWholeListAndItsPagesHoldTheSameEntries) {
  for (int i = 0; i < 4; ++i) {
    // Each entry is 7 + 5,000 bytes, so four take 20,028 and stay within the account's 25,000. A
    // different letter per entry makes a swapped or repeated one show in the comparison.
    auto res = save(ada_, "client-ada", "entry " + std::to_string(i), std::string(5'000, static_cast<char>('a' + i)));
    ASSERT_EQ(res->status, 201);
  }
  auto whole = server_.client().Get("/clients/client-ada/data", bearer(ada_));
  ASSERT_TRUE(whole);
  ASSERT_EQ(whole->status, 200);
  EXPECT_EQ(whole->get_header_value("Content-Type"), "application/json");
  const auto all = json::parse(whole->body);
  ASSERT_TRUE(all.is_array());
  ASSERT_EQ(all.size(), 4u);
  EXPECT_EQ(all[0]["label"], "entry 3");  // newest first, as before
  EXPECT_EQ(all[3]["content"], std::string(5'000, 'a'));

  json paged = json::array();
  std::string cursor;
  int pages = 0;
  do {
    // The first request has no cursor; each later one passes back the cursor of the page before
    // it, unchanged.
    auto res = server_.client().Get("/clients/client-ada/data?limit=3" + (cursor.empty() ? "" : "&cursor=" + cursor),
                                    bearer(ada_));
    ASSERT_TRUE(res);
    ASSERT_EQ(res->status, 200) << res->body;
    const auto page = json::parse(res->body);
    for (const auto& item : page["items"]) paged.push_back(item);
    cursor = page["next_cursor"].is_null() ? "" : page["next_cursor"].get<std::string>();
    // The count also ends the loop after ten pages, so a cursor that never becomes null fails the
    // test instead of hanging it.
    ++pages;
  } while (!cursor.empty() && pages < 10);
  // Four entries at three per page make pages of 3 and 1, and the second must already say that
  // nothing follows.
  EXPECT_EQ(pages, 2);
  // Compares order and every field, so paging may neither skip, repeat nor reshape an entry of the
  // whole list.
  EXPECT_EQ(paged, all);

  // Covers both ends just outside 1 to 200, a limit that is no number, and a cursor without the
  // dot that parts its two numbers.
  for (const char* bad : {"?limit=0", "?limit=201", "?limit=x", "?cursor=nonsense"}) {
    auto res = server_.client().Get(std::string("/clients/client-ada/data") + bad, bearer(ada_));
    ASSERT_TRUE(res);
    EXPECT_EQ(res->status, 422) << bad;
  }
  // An empty store lists as an empty array.
  auto empty = server_.client().Get("/clients/client-bo/data", bearer(bo_));
  ASSERT_TRUE(empty);
  EXPECT_EQ(empty->body, "[]");
}

TEST(AnalysisBounds, ContextAndOpenStreamsAreBoundedPerAnalysisAndAccount) {
  // The body bound of 1,048,576 bytes leaves room for a context slightly over 50,000, so the
  // context check is the one that answers.
  TestServer server({.test_faults = true, .max_body_bytes = 1 << 20, .adjust = [](Settings& s) {
                       s.max_context_bytes = 50'000;
                       s.max_streams_per_account = 1;
                     }});
  server.add_user("ada", "client", "client-ada");
  const auto token = server.login("ada");
  // Splits the context into two equal texts. With 50,002 bytes each text has 25,001, well under
  // the bound alone, so a refusal shows that the texts are counted together.
  auto run = [&](std::size_t context_bytes) {
    json body = {{"problem_statement", "Open a second bakery?"},
                 {"context_document_texts", {std::string(context_bytes / 2, 'a'), std::string(context_bytes / 2, 'b')}}};
    return server.client().Post("/analysis/run/stream", bearer(token), body.dump(), "application/json");
  };
  auto over = run(50'002);
  ASSERT_TRUE(over);
  EXPECT_EQ(over->status, 413);
  const auto refusal = json::parse(over->body);
  EXPECT_EQ(refusal["error_code"], "context_too_large");
  EXPECT_EQ(refusal["limit"], "analysis_context_bytes");
  EXPECT_EQ(refusal["max"], 50'000);
  EXPECT_EQ(refusal["stage"], "request");

  // One stream held open (a slow one), then a second is refused for the account.
  {
    const std::string body = json{{"problem_statement", "Open a shop?"}}.dump();
    // A raw socket sends the request and leaves the stream open while the test goes on, where the
    // ordinary client would wait for the whole answer. The enclosing block ends its life before
    // the retries below.
    testing::RawSocket held(server.port());
    ASSERT_TRUE(held.send("POST /analysis/run/stream HTTP/1.1\r\nHost: x\r\nAuthorization: Bearer " + token +
                          "\r\nX-Sagewell-Fault: slow:200\r\nContent-Type: application/json\r\nContent-Length: " +
                          std::to_string(body.size()) + "\r\n\r\n" + body));
    // Seeing the status line proves that the first stream has begun. Without this wait the second
    // request might arrive first and take the account's one place.
    ASSERT_NE(held.read_all(std::chrono::milliseconds(500)).find("200 OK"), std::string::npos);
    auto second = run(1'000);
    ASSERT_TRUE(second);
    EXPECT_EQ(second->status, 429);
    EXPECT_EQ(json::parse(second->body)["limit"], "streams_per_account");
  }
  // Once it has ended (its client left), the account may run again.
  int status = 0;
  // The server may notice a departed client only after a while, so a refusal is retried up to 50
  // times with 100 ms between tries, about five seconds of waiting in all.
  for (int i = 0; i < 50 && status != 200; ++i) {
    auto third = run(1'000);
    ASSERT_TRUE(third);
    status = third->status;
    // A stream's status is sent ahead of its body, so 200 alone does not show that the run
    // finished; the complete event does.
    if (status == 200) EXPECT_NE(third->body.find("\"type\":\"complete\""), std::string::npos);
    if (status != 200) std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  EXPECT_EQ(status, 200);
}

}  // namespace
}  // namespace sagewell
