// The default window icon carried in the program: 16 x 16 pixels, RGBA, rows
// top to bottom. The window shows it when no icon theme has the program's.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace sagewell::app {

inline constexpr int kWindowIconSize = 16;
inline constexpr std::size_t kWindowIconBytes = kWindowIconSize * kWindowIconSize * 4;

extern const std::array<std::uint8_t, kWindowIconBytes> kWindowIconRgba;

}  // namespace sagewell::app
