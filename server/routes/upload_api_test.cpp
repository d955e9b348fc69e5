// Saved-data uploads over real HTTP: each file type, refusals, the size limit, client isolation.
#include <gtest/gtest.h>

#include <filesystem>

#include <nlohmann/json.hpp>

#include "testing/document_fixtures.h"
#include "testing/test_server.h"

namespace sagewell {
namespace {

using nlohmann::json;
using testing::TestServer;

class UploadApiTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    // The two limits differ on purpose: 4,096 bytes for JSON bodies and 65,536 for uploads, so a
    // test can tell which one was applied.
    server_ = new TestServer({.max_body_bytes = 4096, .max_upload_bytes = 64 * 1024});
    server_->add_user("ada", "client", "client-ada");
    server_->add_user("bo", "client", "client-bo");
    server_->add_user("olu", "operator", "ops");
    ada_ = server_->login("ada");
    bo_ = server_->login("bo");
    olu_ = server_->login("olu");
  }
  static void TearDownTestSuite() { delete server_; }

  // Sends one file as a multipart form and returns the raw result, which is null when the
  // connection fails. Each file has the same generic content type, so differences between the
  // cases come from the name, the part name and the bytes.
  static httplib::Result upload(const std::string& client_id, const std::string& token,
                                const std::string& filename, const std::string& content,
                                const std::string& part_name = "file") {
    httplib::MultipartFormDataItems items = {{part_name, content, filename, "application/octet-stream"}};
    httplib::Headers headers;
    // An empty token leaves the header out, which tests a missing login and not a bad one.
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
  // The upper-case .MD shows that the extension is matched without regard to case. In the HTML
  // case the tags and the script body disappear, &amp; becomes & and the heading and paragraph
  // land on separate lines.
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
    // Stops here on a refusal, because the checks below expect a stored entry and not an error
    // body.
    ASSERT_EQ(res->status, 201) << c.filename << ": " << res->body;
    auto entry = json::parse(res->body);
    EXPECT_EQ(entry["label"], c.filename);
    EXPECT_EQ(entry["content"], c.expected) << c.filename;
    EXPECT_EQ(entry["metadata"]["source"], "file_upload");
    EXPECT_EQ(entry["metadata"]["text_extracted"], true);
  }
}

TEST_F(UploadApiTest, PdfAndWordFilesGiveTheirText) {
  struct Case {
    const char* filename;
    std::string body;
    std::string expected;
  };
  // The same two-paragraph document serves both Word cases, so only the file name differs between
  // them.
  const auto docx = testing::make_docx(testing::word_document_xml({"Churn fell to 3% a month.", "Board memo"}));
  // PDF pages are joined by a blank line and Word paragraphs by a single line break, which is why
  // the expected texts differ.
  const Case cases[] = {
      {"deck.pdf", testing::make_pdf({"Quarterly revenue was $42,000.", "Second page."}),
       "Quarterly revenue was $42,000.\n\nSecond page."},
      {"memo.docx", docx, "Churn fell to 3% a month.\nBoard memo"},
      // A .docx saved under the old extension is read all the same.
      {"renamed.DOC", docx, "Churn fell to 3% a month.\nBoard memo"},
  };
  for (const auto& c : cases) {
    auto res = upload("client-ada", ada_, c.filename, c.body);
    ASSERT_TRUE(res);
    ASSERT_EQ(res->status, 201) << c.filename << ": " << res->body;
    auto entry = json::parse(res->body);
    EXPECT_EQ(entry["label"], c.filename);
    EXPECT_EQ(entry["content"], c.expected) << c.filename;
    EXPECT_EQ(entry["metadata"]["text_extracted"], true);
  }
}

TEST_F(UploadApiTest, FilesWithoutReadableTextAreRefusedWithTheReason) {
  struct Case {
    const char* filename;
    std::string body;
    const char* reason;
  };
  // The explicit lengths matter for bodies built from raw bytes. "%PDF-1.7" is 8 bytes, the zero 1
  // and "binary" 6, giving 15; without the length the string would end at the zero.
  const Case cases[] = {
      {"deck.pdf", std::string("%PDF-1.7\0binary", 15), "not a readable PDF"},
      {"scan.pdf", testing::make_pdf({""}), "holds no text"},
      {"memo.docx", "PK\x03\x04 not really", "not a Word (.docx) file"},
      {"legacy.doc", std::string("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1 old", 12), "older Word format"},
  };
  for (const auto& c : cases) {
    auto res = upload("client-ada", ada_, c.filename, c.body);
    ASSERT_TRUE(res);
    // The extensions are accepted, so these are 422 for unusable content and not 415 for an
    // unsupported type.
    EXPECT_EQ(res->status, 422) << c.filename << ": " << res->body;
    const auto detail = json::parse(res->body)["detail"].get<std::string>();
    // The message has to name the file as well as the reason, so that a user sending several can
    // tell which one failed.
    EXPECT_NE(detail.find(c.filename), std::string::npos) << detail;
    EXPECT_NE(detail.find(c.reason), std::string::npos) << detail;
  }
}

TEST_F(UploadApiTest, RefusalsAreClearJson) {
  auto exe = upload("client-ada", ada_, "tool.exe", "MZ");
  ASSERT_TRUE(exe);
  EXPECT_EQ(exe->status, 415);
  EXPECT_NE(json::parse(exe->body)["detail"].get<std::string>().find("accepted: .txt"), std::string::npos);
  // Only the last extension counts: notes.txt.exe is judged as .exe and .doc.sh as .sh, whatever
  // comes before. A name without an extension is refused too.
  for (const char* name : {"archive.zip", "no-extension", "notes.txt.exe", ".doc.sh"}) {
    EXPECT_EQ(upload("client-ada", ada_, name, "x")->status, 415) << name;
  }
  // The file itself would be accepted; it is refused because its part is not called "file".
  EXPECT_EQ(upload("client-ada", ada_, "notes.txt", "x", "attachment")->status, 422);
  auto not_multipart = server_->client().Post("/clients/client-ada/data/upload",
                                              {{"Authorization", "Bearer " + ada_}}, "{}",
                                              "application/json");
  ASSERT_TRUE(not_multipart);
  // A JSON body on the upload route is the wrong media type, so it gets the same status as an
  // unsupported file type.
  EXPECT_EQ(not_multipart->status, 415);
}

TEST_F(UploadApiTest, TheUploadLimitIsItsOwnAndAppliesToTheFile) {
  // Larger than the JSON body limit (4 KiB) but within the upload limit (64 KiB).
  auto fits = upload("client-ada", ada_, "big.txt", std::string(60 * 1024, 'a'));
  ASSERT_TRUE(fits);
  // 60 * 1024 is 61,440 bytes: fifteen times the JSON limit, yet under the 65,536 allowed for a
  // file.
  EXPECT_EQ(fits->status, 201);
  // 65 * 1024 is 66,560 bytes, 1,024 over the upload limit.
  auto over = upload("client-ada", ada_, "huge.txt", std::string(65 * 1024, 'a'));
  ASSERT_TRUE(over);
  EXPECT_EQ(over->status, 413);
  EXPECT_NE(json::parse(over->body)["detail"].get<std::string>().find("file too large"), std::string::npos);
  // The JSON limit still holds for JSON bodies.
  json big = {{"label", "x"}, {"content", std::string(8000, 'b')}};
  auto json_over = server_->client().Post("/clients/client-ada/data", {{"Authorization", "Bearer " + ada_}},
                                          big.dump(), "application/json");
  ASSERT_TRUE(json_over);
  // The content alone is 8,000 characters, above 4,096, so the larger upload allowance does not
  // leak into the JSON route.
  EXPECT_EQ(json_over->status, 413);
  // The server keeps answering after refused uploads.
  EXPECT_EQ(server_->client().Get("/health")->status, 200);
}

TEST_F(UploadApiTest, ClientsOnlyUploadToTheirOwnData) {
  // A valid login for another client gives 403, while no login at all gives 401 on the next line.
  EXPECT_EQ(upload("client-ada", bo_, "notes.txt", "mine")->status, 403);
  EXPECT_EQ(upload("client-ada", "", "notes.txt", "anyone")->status, 401);
  EXPECT_EQ(upload("client-bo", olu_, "ops.txt", "operators may")->status, 201);
  auto list = server_->client().Get("/clients/client-bo/data", {{"Authorization", "Bearer " + bo_}});
  ASSERT_TRUE(list);
  auto entries = json::parse(list->body);
  // This exact count holds because no other test in the suite uploads to client-bo. A new one that
  // does would break it, as the server is shared.
  ASSERT_EQ(entries.size(), 1u);
  EXPECT_EQ(entries[0]["content"], "operators may");
  auto ada_list = json::parse(
      server_->client().Get("/clients/client-ada/data", {{"Authorization", "Bearer " + ada_}})->body);
  // The text "mine" was sent only in the refused upload, so finding it here would mean that the
  // refusal came after the data was stored.
  for (const auto& entry : ada_list) EXPECT_NE(entry["content"], "mine");
}

TEST_F(UploadApiTest, HostileUploadsLeaveNothingBehind) {
  const auto uploads = server_->data_dir() / "uploads";
  // Counts the files left in the upload folder. The folder may not exist yet, and
  // directory_iterator would throw on a missing path, so that case counts as zero.
  const auto spooled = [&] {
    std::size_t n = 0;
    if (std::filesystem::exists(uploads)) {
      for ([[maybe_unused]] const auto& f : std::filesystem::directory_iterator(uploads)) ++n;
    }
    return n;
  };
  // A name that climbs out of the folder is only a label: the file goes to a temporary name.
  auto climbing = upload("client-ada", ada_, "../../../escape.txt", "outside?");
  ASSERT_TRUE(climbing);
  EXPECT_EQ(climbing->status, 201) << climbing->body;
  // The label keeps the name exactly as sent, since it is never used as a path.
  EXPECT_EQ(json::parse(climbing->body)["label"], "../../../escape.txt");
  EXPECT_FALSE(std::filesystem::exists(server_->data_dir().parent_path() / "escape.txt"));
  EXPECT_FALSE(std::filesystem::exists(server_->data_dir() / "escape.txt"));

  // Many decoy parts around the file are read past; the file part is the one kept.
  httplib::MultipartFormDataItems items;
  // The decoys have no file name, so they are plain form fields placed ahead of the file.
  for (int i = 0; i < 500; ++i) items.push_back({"decoy" + std::to_string(i), "x", "", ""});
  items.push_back({"file", "the real one", "real.txt", "text/plain"});
  // A second part with the same name must not replace the first, which the content check below
  // confirms.
  items.push_back({"file", "a second file", "second.txt", "text/plain"});
  auto crowded = server_->client().Post("/clients/client-ada/data/upload",
                                        {{"Authorization", "Bearer " + ada_}}, items);
  ASSERT_TRUE(crowded);
  ASSERT_EQ(crowded->status, 201) << crowded->body;
  EXPECT_EQ(json::parse(crowded->body)["content"], "the real one");

  // Refusals of every kind, before and after the body is read.
  EXPECT_EQ(upload("client-ada", "", "big.txt", std::string(200 * 1024, 'a'))->status, 401);
  // 200 * 1024 is 204,800 bytes, over three times the upload limit.
  EXPECT_EQ(upload("client-ada", ada_, "big.txt", std::string(200 * 1024, 'a'))->status, 413);
  // This body is too large as well, yet the answer is 415: the file type is refused ahead of the
  // size.
  EXPECT_EQ(upload("client-ada", ada_, "tool.exe", std::string(200 * 1024, 'a'))->status, 415);
  EXPECT_EQ(spooled(), 0u);  // no temporary file outlives its request
  EXPECT_EQ(server_->client().Get("/health")->status, 200);
}

}  // namespace
}  // namespace sagewell
