/*
 * Compares two frames in memory and lists the tiles that differ; tile() turns such an index back
 * into a pixel rectangle. Both frames must have the grid's width and height, but their strides may
 * differ.
 */
#include "platform/tile_damage.h"

#include <algorithm>
#include <cstring>

namespace sagewell::platform {

// The index must lie below count(), which also rules out a division by zero columns.
TileGrid::Rect TileGrid::tile(int index) const {
  const int column = index % columns();
  const int row = index / columns();
  const int x = column * size;
  const int y = row * size;
  return {x, y, std::min(size, width - x), std::min(size, height - y)};
}

std::vector<int> changed_tiles(const FramePixels& before, const FramePixels& after,
                               const TileGrid& grid) {
  constexpr int kBytesPerPixel = 4;
  std::vector<int> changed;
  const int columns = grid.columns();
  std::vector<bool> differs(static_cast<std::size_t>(columns));
  for (int row = 0; row < grid.rows(); ++row) {
    std::fill(differs.begin(), differs.end(), false);
    // Counts the tiles of this row not yet known to differ; at zero the remaining pixel rows are
    // skipped.
    int still_equal = columns;
    const int top = row * grid.size;
    const int bottom = std::min(grid.height, top + grid.size);
    // A tile is compared one pixel row at a time until a row differs.
    for (int y = top; y < bottom && still_equal > 0; ++y) {
      const std::uint8_t* a = before.data + y * before.stride;
      const std::uint8_t* b = after.data + y * after.stride;
      for (int column = 0; column < columns; ++column) {
        if (differs[column]) continue;
        const int x = column * grid.size;
        // The cut width keeps the comparison off the spare stride bytes: at width 300 and size
        // 128, column 2 compares 44 * 4 = 176 bytes.
        const std::size_t bytes =
            static_cast<std::size_t>(std::min(grid.size, grid.width - x)) * kBytesPerPixel;
        const std::size_t offset = static_cast<std::size_t>(x) * kBytesPerPixel;
        if (std::memcmp(a + offset, b + offset, bytes) != 0) {
          differs[column] = true;
          --still_equal;
        }
      }
    }
    // Tiles are found in order of pixel row, so collecting them by column afterwards keeps the
    // indexes increasing.
    for (int column = 0; column < columns; ++column) {
      if (differs[column]) changed.push_back(row * columns + column);
    }
  }
  return changed;
}

}  // namespace sagewell::platform
