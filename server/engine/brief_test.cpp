/*
 * Checks the reading of a brief in layers: first single quantities in short phrases, then what
 * profile_brief() draws from whole briefs, namely currency, subject, topic and keywords. The tests
 * share no state and can run in any order. The table-driven ones print the row's text on failure,
 * as their rows have no names.
 */
#include "engine/brief.h"

#include <gtest/gtest.h>


namespace sagewell::engine {
namespace {

TEST(Brief, QuantitiesAreReadWithTheirKindAndScale) {
  struct Case {
    const char* text;
    QuantityKind kind;
    // Money in full units, percentages as fractions, durations in months: "$1.2M" is 1.2e6, "12%"
    // is 0.12 and "3-year" is 36.
    double value;
  };
  const std::vector<Case> cases = {
      {"an outlay of $250,000", QuantityKind::money, 250000},
      {"about $1.2M in total", QuantityKind::money, 1.2e6},
      {"a budget of 300k", QuantityKind::money, 300000},
      {"€2 million", QuantityKind::money, 2e6},
      {"£45,500.50", QuantityKind::money, 45500.5},
      {"15000 dollars", QuantityKind::money, 15000},
      {"CHF 150,000", QuantityKind::money, 150000},
      {"¥30 million", QuantityKind::money, 30e6},
      {"a 6-month ramp", QuantityKind::months, 6},
      {"a 3-year lease", QuantityKind::months, 36},
      {"a 12% price rise", QuantityKind::percent, 0.12},
      {"20 percent", QuantityKind::percent, 0.2},
      {"within 18 months", QuantityKind::months, 18},
      {"over 3 years", QuantityKind::months, 36},
      {"we employ 45 people", QuantityKind::count, 45},
  };
  for (const auto& c : cases) {
    const auto found = find_quantities(c.text);
    // Each phrase holds exactly one quantity, so a second reading of the same number fails too.
    // The ASSERT ends the test at the first such row, because found[0] may not exist.
    ASSERT_EQ(found.size(), 1u) << c.text;
    EXPECT_EQ(found[0].kind, c.kind) << c.text;
    EXPECT_NEAR(found[0].value, c.value, 1e-6) << c.text;
  }
  // A bare year is not a count, though "45 people" above is.
  EXPECT_TRUE(find_quantities("founded in 2019").empty());
}

TEST(Brief, TheBriefsCurrencyIsTheFirstOneItNames) {
  const std::pair<const char*, const char*> cases[] = {
      {"Open a second bakery in Leeds for £250,000?", "£"},
      {"A €2 million plant, then $300k of tooling", "€"},
      {"Spend 15000 GBP on a pilot", "£"},
      {"Spend 40k euros on a pilot", "€"},
      {"Hire 12 engineers at a 300k budget", "$"},  // no currency named: dollars by default
      {"Should we open a café?", "$"},
  };
  for (const auto& [text, symbol] : cases) {
    const auto figures = profile_brief(text, {}).figures;
    // Figures come in order of appearance, so the plant in euros wins over the later tooling in
    // dollars. Figures without a currency, such as the 12 engineers, are passed over.
    const auto named = std::find_if(figures.begin(), figures.end(), [](const Figure& f) { return !f.currency.empty(); });
    EXPECT_EQ(named == figures.end() ? std::string("$") : named->currency, symbol) << text;
  }
  EXPECT_TRUE(find_quantities("no numbers at all").empty());
}

TEST(Brief, SubjectAndTopicComeFromTheDecisionClause) {
  struct Case {
    const char* brief;
    // A price at the end is cut off ("for $3M", "for CHF 2M"), while a date such as "by March
    // 2026" stays.
    const char* subject;
    // The wording follows the subject's form: "the plan to" before a plain verb, "the option of"
    // before an "-ing" form, and "the proposal (...)" around a sentence without a decision clause.
    const char* topic;
  };
  const std::vector<Case> cases = {
      {"Should we open a second bakery in Lyon? We have savings.", "open a second bakery in Lyon",
       "the plan to open a second bakery in Lyon"},
      {"We are considering entering the German market, given our growth.",
       "entering the German market", "the option of entering the German market"},
      {"Our firm wants to acquire a regional competitor for $3M.", "acquire a regional competitor",
       "the plan to acquire a regional competitor"},
      {"Is it worth it to hire two more engineers", "hire two more engineers",
       "the plan to hire two more engineers"},
      {"Raise prices by 1.5 percent.", "raise prices by 1.5 percent", "the proposal (raise prices by 1.5 percent)"},
      // The decision may sit in a later sentence; names keep their capitals.
      {"Harbor Lane Bakery has one store in Portland. We are deciding whether to open a second location in "
       "Beaverton by March 2026. Should we open now or wait?",
       "open a second location in Beaverton by March 2026",
       "the plan to open a second location in Beaverton by March 2026"},
      {"Harbor Lane Bakery needs a second oven.", "Harbor Lane Bakery needs a second oven",
       "the proposal (Harbor Lane Bakery needs a second oven)"},
      {"Should we buy Acme for CHF 2M?", "buy Acme", "the plan to buy Acme"},
  };
  for (const auto& c : cases) {
    const auto b = profile_brief(c.brief, {});
    EXPECT_EQ(b.subject, c.subject) << c.brief;
    EXPECT_EQ(b.topic, c.topic) << c.brief;
  }
}

TEST(Brief, KeywordsSkipFillerAndContextAddsItsOwn) {
  const auto b = profile_brief("Should we open a bakery? The bakery would sell bread and pastries.",
                               {"Catering contracts with offices nearby."});
  ASSERT_FALSE(b.keywords.empty());
  // The word that occurs twice in the brief must lead the list.
  EXPECT_EQ(b.keywords[0], "bakery");
  for (const auto& k : b.keywords) EXPECT_NE(k, "should");
  // Words of attached texts go to their own list, in lower case: "Catering" is found as
  // "catering".
  EXPECT_NE(std::find(b.context_keywords.begin(), b.context_keywords.end(), "catering"), b.context_keywords.end());
}

}  // namespace
}  // namespace sagewell::engine
