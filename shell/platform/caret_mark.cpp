#include "platform/caret_mark.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace sagewell::platform {
namespace {

// A caret is one or two pixels wide (three or four with anti-aliasing or a
// scaled display) and at least as tall as a small line of text.
constexpr int kWidestCaret = 4;
constexpr int kShortestCaret = 8;
constexpr int kTallestCaret = 256;
// Channels closer than this count as the same colour (gradients, dithering).
constexpr int kSameColour = 8;

const std::uint8_t* pixel(const FramePixels& frame, int x, int y) {
  return frame.data + y * frame.stride + static_cast<std::ptrdiff_t>(x) * 4;
}

bool same_colour(const std::uint8_t* a, const std::uint8_t* b) {
  for (int channel = 0; channel < 4; ++channel) {
    if (std::abs(a[channel] - b[channel]) > kSameColour) return false;
  }
  return true;
}

struct Box {
  int left, top, right, bottom;  // inclusive
};

// The smallest box holding every pixel that differs, if any does.
bool differing_box(const FramePixels& before, const FramePixels& after, TileGrid::Rect area,
                   Box& box) {
  box = {area.x + area.width, area.y + area.height, area.x - 1, area.y - 1};
  for (int y = area.y; y < area.y + area.height; ++y) {
    for (int x = area.x; x < area.x + area.width; ++x) {
      if (std::memcmp(pixel(before, x, y), pixel(after, x, y), 4) == 0) continue;
      box.left = std::min(box.left, x);
      box.right = std::max(box.right, x);
      box.top = std::min(box.top, y);
      box.bottom = std::max(box.bottom, y);
    }
  }
  return box.right >= box.left;
}

// Whether every pixel of the row's stretch of the box has the colour of one
// unchanged neighbour.
bool continues(const FramePixels& frame, const Box& box, int y, const std::uint8_t* neighbour) {
  for (int x = box.left; x <= box.right; ++x) {
    if (!same_colour(pixel(frame, x, y), neighbour)) return false;
  }
  return true;
}

// Rows where the box continued the background on one side before (its dark
// caret), and rows where it then stood out from that same side (lit). A glyph
// beside the caret is the other side, so a caret touching a letter counts.
struct RowCounts {
  int dark_before = 0;
  int lit_after = 0;
};

RowCounts count_rows(const FramePixels& before, const FramePixels& after, const Box& box) {
  RowCounts counts;
  for (int y = box.top; y <= box.bottom; ++y) {
    // The neighbours are outside the box, so they are the same in both frames.
    const std::uint8_t* left = pixel(after, box.left - 1, y);
    const std::uint8_t* right = pixel(after, box.right + 1, y);
    const std::uint8_t* background = continues(before, box, y, right)  ? right
                                     : continues(before, box, y, left) ? left
                                                                       : nullptr;
    if (!background) continue;
    ++counts.dark_before;
    if (!continues(after, box, y, background)) ++counts.lit_after;
  }
  return counts;
}

}  // namespace

bool caret_came_on(const FramePixels& before, const FramePixels& after, TileGrid::Rect area) {
  area.width = std::min(area.width, after.width - area.x);
  area.height = std::min(area.height, after.height - area.y);
  if (area.x < 0 || area.y < 0 || area.width <= 0 || area.height <= 0) return false;
  Box box{};
  if (!differing_box(before, after, area, box)) return false;
  const int width = box.right - box.left + 1;
  const int height = box.bottom - box.top + 1;
  if (width > kWidestCaret || height < kShortestCaret || height > kTallestCaret) return false;
  // Its neighbours to both sides are needed to judge it.
  if (box.left == 0 || box.right + 1 >= after.width) return false;
  // Dark before in most rows (a letter's overhang may reach into the caret's
  // column), and lit after in most of those (an anti-aliased end may fade
  // into the background).
  const RowCounts rows = count_rows(before, after, box);
  return rows.dark_before * 10 >= height * 7 && rows.lit_after * 10 >= rows.dark_before * 8;
}

}  // namespace sagewell::platform
