/*
 * Checks that split keeps empty pieces where split_list drops them, and pins the token formula.
 */
#include "common/text.h"

#include <gtest/gtest.h>

namespace sagewell {
namespace {

TEST(SharedText, SplitKeepsEveryPieceAndListsDropEmptyOnes) {
  using Pieces = std::vector<std::string>;
  EXPECT_EQ(split("a,,b", ","), (Pieces{"a", "", "b"}));
  EXPECT_EQ(split("", ","), (Pieces{""}));
  EXPECT_EQ(split("one\n\ntwo\n\n", "\n\n"), (Pieces{"one", "two", ""}));
  EXPECT_EQ(split_list(",kb-1,,kb-2,"), (Pieces{"kb-1", "kb-2"}));
  EXPECT_TRUE(split_list("").empty());
}

TEST(SharedText, TokensCountWordsAndMarks) {
  EXPECT_EQ(estimate_tokens(""), 0);
  // Ten words, 10 * 3 / 10 = 3 more for sub-words, and one colon: 14.
  EXPECT_EQ(estimate_tokens("ten words make thirteen tokens: one two three four five"), 10 + 3 + 1);
}

}  // namespace
}  // namespace sagewell
