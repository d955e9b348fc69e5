// Which tiles of a frame changed since the frame before it. The window's
// renderer repaints a picture wherever it is replaced, so the web view's
// frames are shown as tiles and only the tiles whose pixels changed are
// replaced: a blinking caret or a typed letter repaints a tile or two
// instead of the whole window.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace sagewell::platform {

// Four bytes a pixel, rows `stride` bytes apart.
struct FramePixels {
  const std::uint8_t* data = nullptr;
  int width = 0;
  int height = 0;
  std::ptrdiff_t stride = 0;
};

// Tiles of `size` x `size` pixels in rows from the top left; those on the
// right and bottom edges are cut to the frame.
struct TileGrid {
  int width = 0;
  int height = 0;
  int size = 0;

  int columns() const { return size > 0 ? (width + size - 1) / size : 0; }
  int rows() const { return size > 0 ? (height + size - 1) / size : 0; }
  int count() const { return columns() * rows(); }

  struct Rect {
    int x, y, width, height;
  };
  Rect tile(int index) const;
};

// The indexes of the tiles whose pixels differ between two frames of the
// grid's size, in increasing order.
std::vector<int> changed_tiles(const FramePixels& before, const FramePixels& after,
                               const TileGrid& grid);

}  // namespace sagewell::platform
