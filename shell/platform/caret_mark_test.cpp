/*
 * Paints small before and after frames and checks when caret_came_on accepts their difference as a
 * caret appearing. The first test runs a table of changes over the same line of text, each with
 * its expected answer; the second keeps one caret fixed and varies the area searched.
 */
#include "platform/caret_mark.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "platform/frame_fixture.h"

namespace sagewell::platform {
namespace {

using testing::Frame;

constexpr std::uint8_t kBackground = 0x10;
constexpr std::uint8_t kInk = 0xe0;

// A line of text: one glyph at x 10..17, rows 12..27, on a flat background.
Frame text_line() {
  Frame frame(64, 48, 0, kBackground);
  frame.fill(10, 12, 8, 16, kInk);
  return frame;
}

struct Case {
  std::string what;
  std::function<void(Frame& before, Frame& after)> change;
  bool came_on;
};

TEST(CaretCameOn, OnlyAThinUprightBarAppearingOverTheBackground) {
  const TileGrid::Rect whole{0, 0, 64, 48};
  const Case cases[] = {
      {"a one-pixel caret comes on", [](Frame&, Frame& a) { a.fill(20, 10, 1, 20, kInk); }, true},
      {"an anti-aliased caret two pixels wide",
       [](Frame&, Frame& a) {
         // Both columns stand out from the background 0x10, by 128 and 64, far beyond the
         // tolerance of 8.
         a.fill(20, 10, 1, 20, 0x90);
         a.fill(21, 10, 1, 20, 0x50);
       },
       true},
      {"a caret touching the glyph on its left", [](Frame&, Frame& a) { a.fill(18, 10, 1, 20, kInk); },
       true},
      {"a caret crossing a letter's overhang",
       [](Frame& b, Frame& a) {
         // The overhang hides the caret in 3 of its 20 rows. All 20 continue a neighbour before
         // and 17 stand out after, which passes the 80 percent limit (170 against 160).
         b.fill(19, 12, 2, 3, kInk);
         a.fill(19, 12, 2, 3, kInk);
         a.fill(20, 10, 1, 20, kInk);
       },
       true},
      {"the caret goes dark", [](Frame& b, Frame&) { b.fill(20, 10, 1, 20, kInk); }, false},
      {"a letter is typed", [](Frame&, Frame& a) { a.fill(20, 12, 7, 16, kInk); }, false},
      {"a dot, too short for a caret", [](Frame&, Frame& a) { a.fill(20, 20, 1, 3, kInk); }, false},
      {"the caret moves one letter on",
       [](Frame& b, Frame& a) {
         // The differing box spans columns 20 to 28, nine wide, so it is refused for its width.
         b.fill(20, 10, 1, 20, kInk);
         a.fill(28, 10, 1, 20, kInk);
       },
       false},
      {"a caret and a change elsewhere",
       [](Frame&, Frame& a) {
         a.fill(20, 10, 1, 20, kInk);
         a.fill(50, 40, 2, 2, kInk);
       },
       false},
      {"a bar on the frame's left edge", [](Frame&, Frame& a) { a.fill(0, 10, 1, 20, kInk); }, false},
      {"nothing changed", [](Frame&, Frame&) {}, false},
  };
  for (const auto& c : cases) {
    // Both frames start identical, so only the case's own change can differ.
    Frame before = text_line();
    Frame after = text_line();
    c.change(before, after);
    EXPECT_EQ(caret_came_on(before.view(), after.view(), whole), c.came_on) << c.what;
  }
}

TEST(CaretCameOn, LooksOnlyInsideTheAreaItIsGivenAndWithinTheFrame) {
  Frame before = text_line();
  Frame after = text_line();
  after.fill(20, 10, 1, 20, kInk);
  // The caret at column 20 lies outside the first area; the second is cut down to the frame; the
  // third is refused for its negative start.
  EXPECT_FALSE(caret_came_on(before.view(), after.view(), {32, 0, 32, 48}));
  EXPECT_TRUE(caret_came_on(before.view(), after.view(), {0, 0, 500, 500}));
  EXPECT_FALSE(caret_came_on(before.view(), after.view(), {-4, 0, 10, 48}));
}

}  // namespace
}  // namespace sagewell::platform
