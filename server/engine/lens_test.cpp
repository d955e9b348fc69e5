/*
 * Pins down three behaviours of the lens code: which lens a framework name or its context selects,
 * that texts reused in recommendations avoid verdict words, and how placeholders are filled. The
 * wording test walks the live tables, so a newly added lens is covered without editing it.
 */
#include "engine/lens.h"

#include <gtest/gtest.h>

#include <regex>

namespace sagewell::engine {
namespace {

TEST(Lens, FrameworksFindTheirLens) {
  struct Case {
    const char* framework;
    const char* context;
    const char* lens;
  };
  // The last two rows use a framework that no cue knows: one falls back to the context, where
  // "pricing power and rivalry" decides, and the other ends at the general lens.
  for (const auto& c : std::vector<Case>{{"Porter's Five Forces", "", "competitive forces"},
                                         {"Real options", "Real Options Valuer valuation", "real options"},
                                         {"Discounted cash flow valuation", "", "valuation"},
                                         {"Prospect theory", "", "behavioural"},
                                         {"Nash bargaining solution", "", "game theory"},
                                         {"Theory of Constraints", "", "constraints"},
                                         {"Kotter's eight-step change model", "", "change"},
                                         {"Jobs-to-be-done", "", "jobs to be done"},
                                         {"Blue Ocean Strategy", "", "blue ocean"},
                                         {"Scenario planning", "", "scenario planning"},
                                         {"Something new", "pricing power and rivalry", "competitive forces"},
                                         {"Something new", "nothing known", "general"}}) {
    EXPECT_EQ(lens_for(c.framework, c.context).key, c.lens) << c.framework;
  }
}

// Texts that end up in recommendations must not carry the words by which the report reads a
// verdict; only the verdict line of each recommendation may.
TEST(Lens, RecommendationTextsCarryNoVerdictWords) {
  // The word boundaries keep "goal" and "going" from matching "go", while "Go" and "no-go" do
  // match, since case is ignored.
  const std::regex verdict_words(R"(\b(?:go|proceed|unless|only if|subject to|contingent|no-go|walk away)\b)",
                                 std::regex::icase);
  std::vector<std::string> texts;
  // From a lens only the insight and the risk are collected; another lens text used in
  // recommendations has to be added here to be covered.
  for (const auto& lens : lenses()) {
    texts.push_back(lens.insight);
    texts.push_back(lens.risk);
  }
  for (auto stance : kStances) {
    const auto& t = stance_text(stance);
    texts.push_back(t.title);
    texts.push_back(t.core);
    texts.push_back(t.signal);
    texts.insert(texts.end(), t.steps.begin(), t.steps.end());
  }
  for (const auto& text : texts) EXPECT_FALSE(std::regex_search(text, verdict_words)) << text;
}

TEST(Lens, FillReplacesKnownPlaceholdersOnly) {
  // Both {a} are replaced, while {b}, which has no value, stays.
  EXPECT_EQ(fill("{a} and {b} and {a}", {{"a", "x"}}), "x and {b} and x");
  EXPECT_EQ(fill("open { brace", {{"a", "x"}}), "open { brace");
}

}  // namespace
}  // namespace sagewell::engine
