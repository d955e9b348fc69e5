// Properties of the parsers that read outside text: HTML from uploads and fetched pages, and the
// addresses of web sources. Seeded random inputs, so a failure repeats.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "sources/text_extract.h"
#include "sources/web_fetch.h"

namespace sagewell::sources {
namespace {

// Joins up to max_pieces random pieces with nothing between them, so "<", "script" and ">" can
// meet and form a real tag. The list must not be empty: size() - 1 would wrap around. A count of 0
// gives the empty string, so that input is covered too.
std::string soup(std::mt19937& rng, const std::vector<std::string>& pieces, std::size_t max_pieces) {
  std::string out;
  const auto count = std::uniform_int_distribution<std::size_t>(0, max_pieces)(rng);
  std::uniform_int_distribution<std::size_t> pick(0, pieces.size() - 1);
  for (std::size_t i = 0; i < count; ++i) out += pieces[pick(rng)];
  return out;
}

TEST(HtmlToTextProperties, AnyMarkupSoupGivesTidyText) {
  const std::vector<std::string> pieces = {"<", ">", "</", "<!--", "-->", "script", "style", "p",
                                           "br", "h2", "li", "&amp;", "&lt;", "&", ";", " ", "\n",
                                           "\t", "word", "é", "/", "\"", "=", "head", "noscript"};
  // The fixed seed repeats the same documents on a given standard library; the distributions in
  // soup may draw differently on another one.
  std::mt19937 rng(20261216);
  for (int round = 0; round < 3000; ++round) {
    const auto html = soup(rng, pieces, 80);
    const auto text = html_to_text(html);
    // Extraction may only shrink its input: tags vanish and the entities used here decode to fewer
    // bytes than they take.
    EXPECT_LE(text.size(), html.size()) << html;
    // front() and back() below are undefined on an empty string.
    if (text.empty()) continue;
    EXPECT_FALSE(std::isspace(static_cast<unsigned char>(text.front()))) << html;
    EXPECT_FALSE(std::isspace(static_cast<unsigned char>(text.back()))) << html;
    // One blank line between blocks is allowed, two are not.
    EXPECT_EQ(text.find("\n\n\n"), std::string::npos) << html;
    EXPECT_EQ(text.find("  "), std::string::npos) << html;
    EXPECT_EQ(text.find('\t'), std::string::npos) << html;
  }
}

TEST(HtmlToTextProperties, HiddenElementsNeverLeakAndPlainTextStaysAsItIs) {
  const std::vector<std::string> words = {"Revenue", "grew", "4%", "in", "Q4", "costs", "held", "é"};
  std::mt19937 rng(7);
  for (int round = 0; round < 500; ++round) {
    // The two are drawn in order, since each initializer is complete before the next begins, so
    // the sequence stays repeatable.
    const auto before = soup(rng, words, 6), after = soup(rng, words, 6);
    for (const char* element : {"script", "style", "head", "noscript", "SCRIPT"}) {
      // The opening tag has an attribute, the closing tag a space before '>', and an inner <b>
      // pair sits between them, so hiding must last until the matching end tag and not stop at the
      // first tag met. SCRIPT checks that case does not matter.
      const std::string html = "<p>" + before + "</p><" + element + " type=x>SECRET <b>x</b></" +
                               element + " >" + after;
      EXPECT_EQ(html_to_text(html).find("SECRET"), std::string::npos) << html;
    }
  }
  for (const char* plain : {"Revenue grew 4% in Q4.", "one line\ntwo lines", "a > b, c; d"}) {
    EXPECT_EQ(html_to_text(plain), plain);
  }
  EXPECT_EQ(html_to_text("&amp;lt;b&amp;gt;"), "&lt;b&gt;");  // decoded once, never twice
  EXPECT_EQ(html_to_text("a < b and c<d"), "a < b and c<d");  // a '<' that closes no tag is text
}

TEST(HtmlToTextProperties, HostileSizesAndNestingStayLinear) {
  // Megabytes in one element once overflowed the stack of a backtracking pattern.
  const std::string long_script = "<p>a</p><script>" + std::string(4 << 20, 'x') + "</script><p>b</p>";
  EXPECT_EQ(html_to_text(long_script), "a\nb");
  std::string nested, unclosed_scripts, open_brackets, open_comments;
  for (int i = 0; i < 200'000; ++i) {
    nested += "<div><span>";
    unclosed_scripts += "<script>x";
    open_brackets += "<a ";
    open_comments += "<!--x";
  }
  nested += "deep";
  EXPECT_EQ(html_to_text(nested), "deep");
  // A script that is not closed hides nothing: each "x" stays, which with one separator between
  // neighbours gives 200,000 + 199,999 = 399,999 bytes.
  EXPECT_EQ(html_to_text(unclosed_scripts).size(), 2u * 200'000 - 1);
  // None of these tags is closed, so the 3 bytes of each stay as text, less the final space that
  // is trimmed: 599,999.
  EXPECT_EQ(html_to_text(open_brackets).size(), 3u * 200'000 - 1);
  // An unclosed comment is kept whole: 5 bytes for each "<!--x", 1,000,000 in total.
  EXPECT_EQ(html_to_text(open_comments).size(), 5u * 200'000);
}

TEST(ParseUrlProperties, AnyTextIsEitherRefusedOrASoundAddress) {
  const std::vector<std::string> pieces = {"http", "https", "ftp", "://", ":", "/", "?", "#", "@",
                                           "[", "]", "::1", "example.com", "80", "99999", "-1",
                                           "%2F", " ", "a", ".", "\\", "\n"};
  std::mt19937 rng(3);
  int accepted = 0;
  for (int round = 0; round < 5000; ++round) {
    const auto text = soup(rng, pieces, 10);
    // A fresh object each round, so no field can pass the checks with a value left from an earlier
    // address.
    ParsedUrl url;
    // Refusal is a valid outcome for any text; the rules below bind only what is accepted.
    if (!parse_url(text, url)) continue;
    ++accepted;
    EXPECT_TRUE(url.scheme == "http" || url.scheme == "https") << text;
    EXPECT_FALSE(url.host.empty()) << text;
    EXPECT_GE(url.port, 1) << text;
    EXPECT_LE(url.port, 65535) << text;
    EXPECT_EQ(url.target.front(), '/') << text;
    // An '@' in the host would mean that user information was taken as part of the name.
    EXPECT_EQ(url.host.find('@'), std::string::npos) << text;
  }
  EXPECT_GT(accepted, 0);  // the soup does reach addresses that parse
}

}  // namespace
}  // namespace sagewell::sources
