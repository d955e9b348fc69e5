/*
 * Pins the text helpers to literal inputs and expected results, one test for each group of related
 * functions. Each test calls the functions directly and shares no state with the others, so they
 * can run in any order. The expected strings are the contract that report wording and keyword
 * choice lean on: a change in splitting, ranking or rounding shows up here first.
 */
#include "engine/text.h"

#include <gtest/gtest.h>

namespace sagewell::engine {
namespace {

TEST(Text, WordsFoldCaseAndJoinApostrophes) {
  // The hyphen splits a word while the apostrophe vanishes, and the two UTF-8 bytes of "é" stay
  // inside "café".
  EXPECT_EQ(words("The company's Lyon-based café, 2024!"),
            (std::vector<std::string>{"the", "companys", "lyon", "based", "café", "2024"}));
  // "we" and "in" are too short and "2024" is only digits; "should", "open" and "the" must
  // therefore fall to the stopword list.
  EXPECT_EQ(content_words("We should open the bakery in Lyon in 2024"), (std::vector<std::string>{"bakery", "lyon"}));
}

TEST(Text, MentionsFindsWordsWordPrefixesAndPhrases) {
  struct Case {
    const char* text;
    const char* term;
    bool found;
  };
  // A match must start where a word starts but may end inside it, and a phrase needs its words
  // side by side. An empty text or an empty term finds nothing.
  for (const auto& c : std::vector<Case>{{"a phased rollout", "phase", true},
                                         {"a phased rollout", "phased", true},
                                         {"emphasised", "phase", false},
                                         {"an all-in bet", "all-in", true},
                                         {"cash flow positive", "cash flow", true},
                                         {"cash and flow", "cash flow", false},
                                         {"Milestones ahead", "milestone", true},
                                         {"", "x", false},
                                         {"x", "", false}}) {
    EXPECT_EQ(mentions(c.text, c.term), c.found) << c.text << " / " << c.term;
  }
}

TEST(Text, CosineOfTermVectors) {
  EXPECT_DOUBLE_EQ(cosine(term_vector("pilot bakery"), term_vector("bakery pilot")), 1.0);
  EXPECT_DOUBLE_EQ(cosine(term_vector("pilot bakery"), term_vector("franchise network")), 0.0);
  EXPECT_DOUBLE_EQ(cosine(term_vector(""), term_vector("bakery")), 0.0);
  // Two of three words are shared, so with equal weights the cosine would be 2/3; the bounds leave
  // room for other weightings.
  const double partial = cosine(term_vector("pilot bakery lyon"), term_vector("pilot bakery paris"));
  EXPECT_GT(partial, 0.5);
  EXPECT_LT(partial, 1.0);
}

TEST(Text, TopKeywordsRankByCountThenFirstAppearance) {
  EXPECT_EQ(top_keywords("bakery lyon bakery paris lyon bakery", 2), (std::vector<std::string>{"bakery", "lyon"}));
  // Both words occur once, so text order decides, not the alphabet. A limit above the number of
  // words returns what there is.
  EXPECT_EQ(top_keywords("zeta alpha", 5), (std::vector<std::string>{"zeta", "alpha"}));
}

TEST(Text, MoneyAndPercentFormats) {
  EXPECT_EQ(format_money(1'250'000), "$1.25M");
  EXPECT_EQ(format_money(48'400), "$48K");
  EXPECT_EQ(format_money(4'260), "$4.3K");
  EXPECT_EQ(format_money(950), "$950");
  EXPECT_EQ(format_money(-60'000), "-$60K");
  EXPECT_EQ(format_money(250'000, "£"), "£250K");
  EXPECT_EQ(format_money(-1'500, "€"), "-€1.5K");
  EXPECT_EQ(format_percent(0.184), "18%");
}

TEST(Text, SmallHelpers) {
  // Here the apostrophe becomes a hyphen, unlike in words(), and the closing "!" leaves no hyphen
  // at the end.
  EXPECT_EQ(slug("Porter's Five Forces!"), "porter-s-five-forces");
  EXPECT_EQ(first_words("a b c d", 2), "a b...");
  EXPECT_EQ(first_words("a  b", 2), "a b");
  EXPECT_EQ(join_readable({"a", "b", "c"}), "a, b and c");
  EXPECT_EQ(join_readable({"a"}), "a");
  EXPECT_EQ(trim("  x \n"), "x");
}

}  // namespace
}  // namespace sagewell::engine
