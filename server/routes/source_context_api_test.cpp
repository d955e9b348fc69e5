// Uploaded documents and scraped web pages reach an analysis as context and are cited in its
// report, all over real HTTP (the web page from a local https site).
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "testing/document_fixtures.h"
#include "testing/https_page_server.h"
#include "testing/test_server.h"

namespace sagewell {
namespace {

using nlohmann::json;
using testing::HttpsPageServer;
using testing::TestServer;

// Splits a streamed body at blank lines. For a frame of 13 characters, at is 13 and the next
// search starts at 15, past the two newlines. Text after the last blank line is dropped, so an
// event cut off midway is never parsed.
std::vector<json> events_of(const std::string& body) {
  std::vector<json> out;
  std::size_t start = 0;
  for (auto at = body.find("\n\n"); at != std::string::npos; at = body.find("\n\n", start)) {
    const auto frame = body.substr(start, at - start);
    start = at + 2;
    if (frame.rfind("data: ", 0) == 0) out.push_back(json::parse(frame.substr(6)));
  }
  return out;
}

// Takes one scraped page, one uploaded PDF and one pasted text through a single run. The steps
// build on each other: the page and the PDF must be stored before the run can cite them by name.
TEST(SourceContextApi, AnUploadedPdfAndAScrapedPageAreReadAndCited) {
  HttpsPageServer site([](httplib::Server& s) {
    s.Get("/market", [](const httplib::Request&, httplib::Response& res) {
      res.set_content("<html><body><p>Beaverton footfall grew 9% last year.</p></body></html>", "text/html");
    });
  });
  // The fetch settings need the site's certificate file and endpoint, so the site is built first;
  // being declared first, it also outlives the server.
  TestServer server({.adjust = [&](Settings& settings) {
    settings.source_fetch.test_ca_file = site.ca_file();
    settings.source_fetch.test_reachable_endpoints = {site.endpoint()};
  }});
  server.add_user("ada", "client", "client-ada");
  server.add_user("olu", "operator", "ops");
  const httplib::Headers ada = {{"Authorization", "Bearer " + server.login("ada")}};
  const httplib::Headers olu = {{"Authorization", "Bearer " + server.login("olu")}};
  auto client = server.client();
  // Allows a read to wait up to 120 seconds, as the same client also waits for the scrape and the
  // whole analysis.
  client.set_read_timeout(120, 0);

  // The operator scrapes a page of the (local) web site.
  auto added = client.Post("/scraped-sources", olu,
                           json{{"url_or_query", site.url("/market")}, {"source_type", "url"}}.dump(),
                           "application/json");
  ASSERT_TRUE(added);
  ASSERT_EQ(added->status, 201) << added->body;
  // The id arrives as a string, so it goes straight into the path of the scrape request.
  const auto id = json::parse(added->body)["id"].get<std::string>();
  // The body is empty because the scrape takes its target from the stored source.
  auto scraped = client.Post("/scraped-sources/" + id + "/scrape", olu, "", "application/json");
  ASSERT_TRUE(scraped);
  auto source = json::parse(scraped->body);
  ASSERT_EQ(source["status"], "completed") << source.dump();
  // Only the paragraph's text remains; the HTML tags are gone.
  EXPECT_EQ(source["content"], "Beaverton footfall grew 9% last year.");

  // The client uploads a PDF whose text names a cost.
  httplib::MultipartFormDataItems file = {
      {"file", testing::make_pdf({"Rent and fit-out would cost $42,000 per month."}), "lease-terms.pdf",
       "application/pdf"}};
  auto uploaded = client.Post("/clients/client-ada/data/upload", ada, file);
  ASSERT_TRUE(uploaded);
  ASSERT_EQ(uploaded->status, 201) << uploaded->body;
  // This exact text is sent back as context below. The request doesn't name the file, yet the
  // report has to, so the server must recognise the text as the saved upload.
  const auto pdf_text = json::parse(uploaded->body)["content"].get<std::string>();

  // The interface sends the saved entries' contents as context, with pasted text after them.
  const json body = {{"problem_statement",
                      "We are deciding whether to open a second bakery in Beaverton. We expect sales of about "
                      "$150,000 per month. Should we open now or wait a year?"},
                     {"analysis_mode", "simple"},
                     {"effort_level", "low"},
                     {"context_document_texts", {pdf_text, "Pasted: staff cost $28,000 per month."}}};
  // The scraped page isn't part of this request; its appearance in the report shows that stored
  // web sources are taken into account by themselves.
  auto res = client.Post("/analysis/run/stream", ada, body.dump(), "application/json");
  ASSERT_TRUE(res);
  ASSERT_EQ(res->status, 200) << res->body;
  const auto events = events_of(res->body);
  ASSERT_FALSE(events.empty());
  // The finished record is read from the last event, so anything other than "complete" there ends
  // the test.
  ASSERT_EQ(events.back()["type"], "complete") << events.back().dump().substr(0, 400);
  const auto& record = events.back()["output"];
  const auto report = record["final_output"].get<std::string>();

  // The PDF's figure is used and cited by its number; the sources list names all three.
  EXPECT_NE(report.find("| $42,000 per month | Recurring cost (rent and fit-out), attached context 1 |"),
            std::string::npos)
      << report;
  EXPECT_NE(report.find("## Sources"), std::string::npos) << report;
  EXPECT_NE(report.find("1. lease-terms.pdf — uploaded file (1 figure used)"), std::string::npos) << report;
  // Pasted text matches no saved entry and is listed by its kind alone, without a file name.
  EXPECT_NE(report.find("2. text sent with the request"), std::string::npos) << report;
  EXPECT_NE(report.find("3. " + site.url("/market") + " — web source: “Beaverton footfall grew 9% last year.”"),
            std::string::npos)
      << report;
  const auto& sources = record["context_sources"];
  // Attached texts come first in the order sent, then the web source, matching the numbers in the
  // report's list.
  ASSERT_EQ(sources.size(), 3u) << sources.dump();
  EXPECT_EQ(sources[0]["name"], "lease-terms.pdf");
  EXPECT_EQ(sources[0]["kind"], "uploaded file");
  // The PDF holds a single figure, the $42,000, which the report also counts as one figure used.
  EXPECT_EQ(sources[0]["figures_read"], 1);
  EXPECT_EQ(sources[1]["kind"], "text sent with the request");
  EXPECT_EQ(sources[2]["name"], site.url("/market"));
  EXPECT_EQ(sources[2]["kind"], "web source");
}

}  // namespace
}  // namespace sagewell
