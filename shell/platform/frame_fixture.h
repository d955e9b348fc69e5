// Test frames for the drawing helpers: four bytes a pixel, every byte of a
// new frame set to one value, optional spare bytes after each row.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/tile_damage.h"

namespace sagewell::platform::testing {

struct Frame {
  int width, height, padding;
  std::vector<std::uint8_t> bytes;

  Frame(int w, int h, int pad = 0, std::uint8_t fill = 0x20)
      : width(w), height(h), padding(pad), bytes(static_cast<std::size_t>((w * 4 + pad) * h), fill) {}
  std::ptrdiff_t stride() const { return width * 4 + padding; }
  std::uint8_t& at(int x, int y, int channel = 0) {
    return bytes[static_cast<std::size_t>(y * stride() + x * 4 + channel)];
  }
  // Paints the rectangle in one grey (all four bytes of each pixel).
  void fill(int x, int y, int w, int h, std::uint8_t value) {
    for (int row = y; row < y + h; ++row) {
      for (int column = x; column < x + w; ++column) {
        for (int channel = 0; channel < 4; ++channel) at(column, row, channel) = value;
      }
    }
  }
  FramePixels view() const { return {bytes.data(), width, height, stride()}; }
};

}  // namespace sagewell::platform::testing
