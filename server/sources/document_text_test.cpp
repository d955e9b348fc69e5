// Text from PDF and Word files, and the limits that bound the work a hostile file can cause.
#include "sources/document_text.h"

#include <gtest/gtest.h>

#include "testing/document_fixtures.h"

namespace sagewell::sources {
namespace {

using testing::make_docx;
using testing::make_pdf;
using testing::word_document_xml;

TEST(PdfText, ReadsEveryPageInOrder) {
  // Parentheses delimit strings in PDF syntax, so the second text also checks that they come
  // through as content.
  auto read = pdf_text(make_pdf({"Quarterly revenue was $42,000.", "Rent (central) costs $3,500 a month."}));
  ASSERT_TRUE(read.ok) << read.error;
  EXPECT_EQ(read.pages, 2u);
  EXPECT_FALSE(read.truncated);
  const auto first = read.text.find("Quarterly revenue was $42,000.");
  const auto second = read.text.find("Rent (central) costs $3,500 a month.");
  ASSERT_NE(first, std::string::npos) << read.text;
  ASSERT_NE(second, std::string::npos) << read.text;
  EXPECT_LT(first, second);
}

TEST(PdfText, PageAndTextBudgetsCutTheTextShort) {
  const auto pdf = make_pdf({"page one", "page two", "page three"});
  // The third page is still waiting when the budget of two is spent, and that is what sets
  // truncated.
  auto two_pages = pdf_text(pdf, {.max_pages = 2});
  ASSERT_TRUE(two_pages.ok);
  EXPECT_TRUE(two_pages.truncated);
  EXPECT_EQ(two_pages.pages, 2u);
  EXPECT_EQ(two_pages.text.find("page three"), std::string::npos);
  auto short_text = pdf_text(pdf, {.max_text_bytes = 5});
  ASSERT_TRUE(short_text.ok);
  EXPECT_TRUE(short_text.truncated);
  // Blanks are trimmed from the page text before the cut, not after, so the first 5 bytes of "page
  // one" keep their trailing space.
  EXPECT_EQ(short_text.text, "page ");
  // With no time at all the deadline has passed before the first page, so nothing is read and the
  // result is an error instead of an empty success.
  auto no_time = pdf_text(pdf, {.max_milliseconds = 0});
  EXPECT_FALSE(no_time.ok);
  EXPECT_EQ(no_time.pages, 0u);
}

TEST(PdfText, DamagedOrEmptyFilesGiveAClearError) {
  const auto pdf = make_pdf({"whole text"});
  // The explicit length 15 keeps the bytes after the embedded NUL, which would otherwise end the
  // string at 8.
  for (const std::string bad : {std::string(), std::string("%PDF-1.7\0binary", 15), std::string("not a pdf"),
                                pdf.substr(0, pdf.size() / 3)}) {
    auto read = pdf_text(bad);
    EXPECT_FALSE(read.ok);
    EXPECT_FALSE(read.error.empty());
  }
  // A valid file whose only page is blank opens normally and must reach the no-text message at the
  // end of pdf_text.
  auto blank = pdf_text(make_pdf({""}));
  EXPECT_FALSE(blank.ok);
  EXPECT_NE(blank.error.find("no text"), std::string::npos) << blank.error;
}

TEST(DocxText, ReadsParagraphsTabsAndEntities) {
  // The tab inside w:tabs only defines a stop and must not show, while the one in the run must.
  // The deleted text and the field code are not in w:t, the empty w:p adds no line, and the '>'
  // inside a quoted attribute must not end its tag.
  const std::string xml =
      "<?xml version=\"1.0\"?><w:document xmlns:w=\"w\"><w:body>"
      "<w:p><w:pPr><w:tabs><w:tab w:val=\"left\" w:pos=\"720\"/></w:tabs></w:pPr>"
      "<w:r><w:t>Margin</w:t></w:r><w:r><w:tab/><w:t xml:space=\"preserve\">18% &amp; rising </w:t></w:r></w:p>"
      "<w:p><w:r><w:t>Line</w:t><w:br/><w:t>two &#8364;5 &#x41;</w:t></w:r>"
      "<w:r><w:delText>deleted</w:delText><w:instrText>PAGE</w:instrText></w:r></w:p>"
      "<w:p/><w:p><w:r><w:t a=\"x>y\">end</w:t></w:r></w:p>"
      "</w:body></w:document>";
  for (bool stored : {false, true}) {
    auto read = docx_text(make_docx(xml, stored));
    ASSERT_TRUE(read.ok) << read.error;
    // The literal is split because a hex escape takes in as many hex digits as follow: "\xAC5"
    // would be read as one escape. The blank after "rising" is gone because paragraph ends are
    // trimmed.
    EXPECT_EQ(read.text, "Margin\t18% & rising\nLine\ntwo \xE2\x82\xAC" "5 A\nend");
  }
}

TEST(DocxText, ArchivesThatAreNotWordFilesAreRefused) {
  struct Case {
    std::string data;
    const char* error_part;
  };
  const std::string pdf = make_pdf({"x"});
  // The first three fail when the archive is opened; the last is a proper archive with a document
  // part and fails only once its text turns out empty.
  const Case cases[] = {
      {"", "not a Word"},
      {"PK\x03\x04 broken", "not a Word"},
      {pdf, "not a Word"},
      {make_docx(word_document_xml({})), "no text"},
  };
  for (const auto& c : cases) {
    auto read = docx_text(c.data);
    EXPECT_FALSE(read.ok);
    EXPECT_NE(read.error.find(c.error_part), std::string::npos) << read.error;
  }
}

TEST(DocxText, ADecompressionBombStopsAtThePartLimit) {
  // 8 MiB of text that compresses to a few kilobytes.
  const auto bomb = make_docx(word_document_xml({std::string(8 << 20, 'a')}));
  // Makes sure the input really is a bomb: without strong compression the checks below would prove
  // little.
  ASSERT_LT(bomb.size(), 100u * 1024);
  auto read = docx_text(bomb, {.max_part_bytes = 1 << 20});
  EXPECT_FALSE(read.ok);
  EXPECT_NE(read.error.find("larger than"), std::string::npos) << read.error;
  // The same 8 MiB fits the default part limit of 48 MiB, so it is unpacked in full and only the
  // text limit applies.
  auto cut = docx_text(bomb, {.max_text_bytes = 1000});
  ASSERT_TRUE(cut.ok);
  EXPECT_TRUE(cut.truncated);
  EXPECT_EQ(cut.text.size(), 1000u);
}

TEST(WordXmlText, UnclosedMarkupEndsTheTextWithoutFault) {
  for (const std::string xml : {std::string("<w:t>open"), std::string("<w:t>a</w:t><w:t x=\"unclosed"),
                                std::string("<w:t>&#xFFFFFFFFFF; &#; &bogus; &amp</w:t>")}) {
    // Starts as true so that a false afterwards shows the function wrote it. Broken markup ends
    // the text but is not a limit being reached.
    bool truncated = true;
    (void)word_xml_text(xml, 100, &truncated);
    EXPECT_FALSE(truncated);
  }
  // Three ways for an entity to fail: no digits, an unknown name, and no semicolon. In each the
  // '&' is kept and the rest follows as plain text.
  EXPECT_EQ(word_xml_text("<w:t>&#; &bogus; &amp</w:t>", 100), "&#; &bogus; &amp");
}

}  // namespace
}  // namespace sagewell::sources
