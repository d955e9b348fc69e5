// Saved-data uploads over real HTTP: each file type, refusals, the size limit, client isolation.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "testing/test_server.h"

namespace sagewell {
namespace {

using nlohmann::json;
using testing::TestServer;

class UploadApiTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    server_ = new TestServer({.max_body_bytes = 4096, .max_upload_bytes = 64 * 1024});
    server_->add_user("ada", "client", "client-ada");
    server_->add_user("bo", "client", "client-bo");
    server_->add_user("olu", "operator", "ops");
    ada_ = server_->login("ada");
    bo_ = server_->login("bo");
    olu_ = server_->login("olu");
  }
  static void TearDownTestSuite() { delete server_; }

  static httplib::Result upload(const std::string& client_id, const std::string& token,
                                const std::string& filename, const std::string& content,
                                const std::string& part_name = "file") {
    httplib::MultipartFormDataItems items = {{part_name, content, filename, "application/octet-stream"}};
    httplib::Headers headers;
    if (!token.empty()) headers.emplace("Authorization", "Bearer " + token);
    return server_->client().Post("/clients/" + client_id + "/data/upload", headers, items);
  }

  static inline TestServer* server_ = nullptr;
  static inline std::string ada_, bo_, olu_;
};

TEST_F(UploadApiTest, TextFormatsAreExtracted) {
  struct Case {
    const char* filename;
    std::string body;
    std::string expected;
  };
  const Case cases[] = {
      {"notes.txt", "Revenue grew 4% in Q4.\nCosts held.", "Revenue grew 4% in Q4.\nCosts held."},
      {"plan.MD", "# Plan\n- enter Spain", "# Plan\n- enter Spain"},
      {"sales.csv", "region,revenue\nnorth,120\n", "region,revenue\nnorth,120\n"},
      {"page.html", "<html><body><h1>Market</h1><p>Share &amp; growth</p><script>x()</script></body></html>",
       "Market\nShare & growth"},
  };
  for (const auto& c : cases) {
    auto res = upload("client-ada", ada_, c.filename, c.body);
    ASSERT_TRUE(res);
    ASSERT_EQ(res->status, 201) << c.filename << ": " << res->body;
    auto entry = json::parse(res->body);
    EXPECT_EQ(entry["label"], c.filename);
    EXPECT_EQ(entry["content"], c.expected) << c.filename;
    EXPECT_EQ(entry["metadata"]["source"], "file_upload");
    EXPECT_EQ(entry["metadata"]["text_extracted"], true);
  }
}

TEST_F(UploadApiTest, PdfAndDocxAreStoredWithANote) {
  for (const char* name : {"deck.pdf", "memo.docx"}) {
    auto res = upload("client-ada", ada_, name, std::string("%PDF-1.7\0binary", 15));
    ASSERT_TRUE(res);
    ASSERT_EQ(res->status, 201) << res->body;
    auto entry = json::parse(res->body);
    EXPECT_EQ(entry["label"], name);
    EXPECT_EQ(entry["metadata"]["text_extracted"], false);
    EXPECT_NE(entry["content"].get<std::string>().find("not extracted"), std::string::npos);
  }
}

TEST_F(UploadApiTest, RefusalsAreClearJson) {
  auto exe = upload("client-ada", ada_, "tool.exe", "MZ");
  ASSERT_TRUE(exe);
  EXPECT_EQ(exe->status, 415);
  EXPECT_NE(json::parse(exe->body)["detail"].get<std::string>().find("accepted: .txt"), std::string::npos);
  EXPECT_EQ(upload("client-ada", ada_, "legacy.doc", "x")->status, 415);
  EXPECT_EQ(upload("client-ada", ada_, "notes.txt", "x", "attachment")->status, 422);
  auto not_multipart = server_->client().Post("/clients/client-ada/data/upload",
                                              {{"Authorization", "Bearer " + ada_}}, "{}",
                                              "application/json");
  ASSERT_TRUE(not_multipart);
  EXPECT_EQ(not_multipart->status, 415);
}

TEST_F(UploadApiTest, TheUploadLimitIsItsOwnAndAppliesToTheFile) {
  // Larger than the JSON body limit (4 KiB) but within the upload limit (64 KiB).
  auto fits = upload("client-ada", ada_, "big.txt", std::string(60 * 1024, 'a'));
  ASSERT_TRUE(fits);
  EXPECT_EQ(fits->status, 201);
  auto over = upload("client-ada", ada_, "huge.txt", std::string(65 * 1024, 'a'));
  ASSERT_TRUE(over);
  EXPECT_EQ(over->status, 413);
  EXPECT_NE(json::parse(over->body)["detail"].get<std::string>().find("file too large"), std::string::npos);
  // The JSON limit still holds for JSON bodies.
  json big = {{"label", "x"}, {"content", std::string(8000, 'b')}};
  auto json_over = server_->client().Post("/clients/client-ada/data", {{"Authorization", "Bearer " + ada_}},
                                          big.dump(), "application/json");
  ASSERT_TRUE(json_over);
  EXPECT_EQ(json_over->status, 413);
  // The server keeps answering after refused uploads.
  EXPECT_EQ(server_->client().Get("/health")->status, 200);
}

TEST_F(UploadApiTest, ClientsOnlyUploadToTheirOwnData) {
  EXPECT_EQ(upload("client-ada", bo_, "notes.txt", "mine")->status, 403);
  EXPECT_EQ(upload("client-ada", "", "notes.txt", "anyone")->status, 401);
  EXPECT_EQ(upload("client-bo", olu_, "ops.txt", "operators may")->status, 201);
  auto list = server_->client().Get("/clients/client-bo/data", {{"Authorization", "Bearer " + bo_}});
  ASSERT_TRUE(list);
  auto entries = json::parse(list->body);
  ASSERT_EQ(entries.size(), 1u);
  EXPECT_EQ(entries[0]["content"], "operators may");
  auto ada_list = json::parse(
      server_->client().Get("/clients/client-ada/data", {{"Authorization", "Bearer " + ada_}})->body);
  for (const auto& entry : ada_list) EXPECT_NE(entry["content"], "mine");
}

}  // namespace
}  // namespace sagewell
