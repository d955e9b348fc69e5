/*
 * Pins how text is cut into paragraphs, chunks and sentences, using small literals whose results
 * can be checked by hand.
 */
#include "engine/knowledge.h"

#include <gtest/gtest.h>

namespace sagewell::engine {
namespace {

TEST(Knowledge, ParagraphsSplitAtBlankLines) {
  // The run of four newlines yields an empty piece, which is dropped.
  EXPECT_EQ(paragraphs("one\n\ntwo\n\n\n\nthree\n"), (std::vector<std::string>{"one", "two", "three"}));
  EXPECT_TRUE(paragraphs("").empty());
}

// The first paragraph holds neither term and the last only one, so the middle one wins.
TEST(Knowledge, BestChunkIsTheParagraphMentioningMostTerms) {
  DocumentHit hit{"doc-1", "kb-1", "Pricing notes",
                  "General remarks on strategy.\n\nA bakery that raises prices. Pricing power for a bakery "
                  "depends on loyal customers.\n\nPricing alone.",
                  0.6};
  const auto c = best_chunk(hit, {"bakery", "pricing"});
  EXPECT_EQ(c.page, 2);
  EXPECT_EQ(c.chunk_id, "doc-1#p2");
  EXPECT_EQ(c.document_name, "Pricing notes");
  EXPECT_EQ(c.knowledge_base_id, "kb-1");
  EXPECT_DOUBLE_EQ(c.score, 0.72);  // 0.7 x 0.6 + 0.3 x (2 of 2 terms)
  EXPECT_EQ(c.preview.rfind("A bakery", 0), 0u);
}

TEST(Knowledge, LeadSentenceStopsAtTheFirstSentenceEndButNotInsideNumbers) {
  EXPECT_EQ(lead_sentence("Prices rose 2.5 percent. Then fell.", 20), "Prices rose 2.5 percent.");
  // Whole sentences only: a shorter one among the first three when the first runs long.
  EXPECT_EQ(lead_sentence("a b c d e", 3), "a b c d e");
  // The first sentence has five words against a limit of three; the second has two and is returned
  // before the third is tried.
  EXPECT_EQ(lead_sentence("One two three four five. Six seven. Eight.", 3), "Six seven.");
}

}  // namespace
}  // namespace sagewell::engine
