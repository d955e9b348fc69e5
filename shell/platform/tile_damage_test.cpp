/*
 * Checks the tile arithmetic, then the comparison on pairs of small frames. The comparison tests
 * build two frames, make them differ in known bytes and expect exactly the indexes of the tiles
 * holding those pixels.
 */
#include "platform/tile_damage.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "platform/frame_fixture.h"

namespace sagewell::platform {
namespace {

using testing::Frame;

TEST(TileGrid, EdgeTilesAreCutToTheFrame) {
  // 300 = 2 * 128 + 44 and 130 = 128 + 2, so the last column is 44 wide and the last row 2 high.
  const TileGrid grid{300, 130, 128};
  EXPECT_EQ(grid.columns(), 3);
  EXPECT_EQ(grid.rows(), 2);
  EXPECT_EQ(grid.count(), 6);
  const auto corner = grid.tile(5);
  EXPECT_EQ(corner.x, 256);
  EXPECT_EQ(corner.y, 128);
  EXPECT_EQ(corner.width, 44);
  EXPECT_EQ(corner.height, 2);
  const auto first = grid.tile(0);
  EXPECT_EQ(first.width, 128);
  EXPECT_EQ(first.height, 128);
}

// Pixels on both sides of a tile border catch off-by-one errors. In the last case the two caret
// pixels share tile 0, which is listed once, and (200, 128) lies in column 1 of row 1: 1 * 3 + 1 =
// 4.
TEST(ChangedTiles, NamesExactlyTheTilesWhosePixelsChanged) {
  struct Case {
    const char* what;
    std::vector<std::pair<int, int>> changed_pixels;  // x, y in a 300 x 130 frame
    std::vector<int> tiles;
  };
  const std::vector<Case> cases{
      {"nothing changed", {}, {}},
      {"first pixel", {{0, 0}}, {0}},
      {"last pixel of the first tile", {{127, 127}}, {0}},
      {"first pixel of the next tile", {{128, 0}}, {1}},
      {"inside the cut right edge tile", {{299, 5}}, {2}},
      {"inside the cut bottom row", {{10, 129}}, {3}},
      {"bottom right corner", {{299, 129}}, {5}},
      {"a caret and a counter far apart", {{5, 40}, {5, 41}, {200, 128}}, {0, 4}},
  };
  for (const auto& c : cases) {
    const Frame before(300, 130);
    Frame after(300, 130);
    for (const auto& [x, y] : c.changed_pixels) after.at(x, y, 2) = 0xff;
    const TileGrid grid{300, 130, 128};
    EXPECT_EQ(changed_tiles(before.view(), after.view(), grid), c.tiles) << c.what;
  }
}

TEST(ChangedTiles, ReadsOnlyPixelsNotTheSpareBytesAfterEachRow) {
  Frame before(100, 50, /*padding=*/12, 0x10);
  Frame after(100, 50, /*padding=*/12, 0x10);
  // A row's 100 pixels take 400 bytes, so offset 400 is the first byte after them.
  for (int y = 0; y < 50; ++y) after.bytes[static_cast<std::size_t>(y * after.stride() + 400)] = 0x99;
  const TileGrid grid{100, 50, 32};
  EXPECT_TRUE(changed_tiles(before.view(), after.view(), grid).empty());

  after.at(99, 49, 3) = 0x00;  // the alpha of the very last pixel
  // The grid has 4 columns and 2 rows; pixel (99, 49) is in column 3 of row 1, hence 1 * 4 + 3 =
  // 7.
  EXPECT_EQ(changed_tiles(before.view(), after.view(), grid), std::vector<int>{7});
}

// 64 / 16 gives 4 tiles each way, 16 in all.
TEST(ChangedTiles, EveryTileOfAWhollyNewFrame) {
  const Frame before(64, 64, 0, 0x00);
  const Frame after(64, 64, 0, 0x01);
  const TileGrid grid{64, 64, 16};
  EXPECT_EQ(changed_tiles(before.view(), after.view(), grid).size(), 16u);
}

}  // namespace
}  // namespace sagewell::platform
