/*
 * Checks the catalogue reading against a seeded store: how terms become a match expression, what
 * published agents carry, and how searches filter, rank and limit. The expression test needs no
 * store; the others share a fixture, which GoogleTest builds afresh for each test.
 */
#include "engine/catalogue_source.h"

#include <gtest/gtest.h>

#include "engine/test_store.h"

namespace sagewell::engine {
namespace {

TEST(CatalogueSource, MatchExpressionQuotesCleanTermsOnly) {
  EXPECT_EQ(match_expression({"Bakery", "lyon"}), "\"bakery\" OR \"lyon\"");
  // Quotes, blanks, "=" and "-" fall out of the first term, leaving or11 as one quoted word, so
  // its OR is no operator. "*" and the empty term vanish without leaving a stray OR.
  EXPECT_EQ(match_expression({"\" OR 1=1 --", "NEAR(", "*", ""}), "\"or11\" OR \"near\"");
  EXPECT_EQ(match_expression({"!!!"}), "");
}

class CatalogueSourceTest : public ::testing::Test {
 protected:
  testing::SeededStore store_;
};

TEST_F(CatalogueSourceTest, PublishedAgentsCarryCategoryNamesAndRules) {
  const auto agents = published_agents(store_.db());
  ASSERT_FALSE(agents.empty());
  bool practicality_with_rule = false;
  for (const auto& a : agents) {
    EXPECT_NE(a.id, "agent-resource-based-view");  // a draft
    EXPECT_FALSE(a.category_name.empty()) << a.id;
    // One practicality agent with an object as its rule is enough; the others may have none.
    if (a.network_type == "practicality") practicality_with_rule = practicality_with_rule || a.rule.is_object();
  }
  EXPECT_TRUE(practicality_with_rule);
}

TEST_F(CatalogueSourceTest, SearchFindsDocumentsOfTheGivenKnowledgeBasesBestFirst) {
  const auto all = search_documents(store_.db(), {"pricing", "price"}, {}, 10);
  ASSERT_FALSE(all.empty());
  // Scores are rounded, so neighbours may tie.
  for (std::size_t i = 1; i < all.size(); ++i) EXPECT_GE(all[i - 1].score, all[i].score);
  // Taking the id from a real hit gives the filtered search something to find.
  const auto kb = all.front().knowledge_base_id;
  for (const auto& hit : search_documents(store_.db(), {"pricing", "price"}, {kb}, 10)) {
    EXPECT_EQ(hit.knowledge_base_id, kb);
    EXPECT_GT(hit.score, 0);
    EXPECT_LT(hit.score, 1);
    EXPECT_FALSE(hit.body.empty());
  }
  EXPECT_LE(search_documents(store_.db(), {"the", "market"}, {}, 2).size(), 2u);
}

TEST_F(CatalogueSourceTest, HostileTermsAreSearchedAsPlainWords) {
  for (const auto& term : {"\"", "price\" OR body:*", "NEAR(a b)", "'; DROP TABLE documents; --", "^x", "-"}) {
    EXPECT_NO_THROW(search_documents(store_.db(), {term}, {"kb-' OR '1'='1"}, 5)) << term;
  }
  // The table must still exist and hold rows after the SQL-like terms above.
  auto count = store_.db().prepare("SELECT COUNT(*) FROM documents");
  ASSERT_TRUE(count.step());
  EXPECT_GT(count.integer(0), 0);
  // An unknown id matches nothing, whereas an empty id list searches all knowledge bases.
  EXPECT_TRUE(search_documents(store_.db(), {"pricing"}, {"kb-' OR '1'='1"}, 5).empty());
  EXPECT_TRUE(search_documents(store_.db(), {}, {}, 5).empty());
}

}  // namespace
}  // namespace sagewell::engine
