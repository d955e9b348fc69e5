// The program's constant configuration. It is compiled in: nothing is read from
// a file at run time and the interface can change none of it.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

#include "assets/csp.h"

namespace sagewell::app {

inline constexpr std::string_view kProductName = "Sagewell Client";
inline constexpr std::string_view kVersion = "0.1.86";
inline constexpr std::string_view kIdentifier = "com.sagewell.client";
inline constexpr std::string_view kPackageName = "sagewell-client";

struct SemanticVersion {
  int major = 0;
  int minor = 0;
  int patch = 0;
};

// Strict "MAJOR.MINOR.PATCH" without leading zeros, each part at most 9 digits (so it fits an
// int); returns false otherwise.
constexpr bool parse_semantic_version(std::string_view text, SemanticVersion& out) {
  int parts[3] = {0, 0, 0};
  std::size_t part = 0;
  std::size_t digits = 0;
  for (const char c : text) {
    if (c == '.') {
      // Every part has digits, and a third dot would open a fourth part.
      if (digits == 0 || part == 2) return false;
      ++part;
      digits = 0;
      continue;
    }
    if (c < '0' || c > '9') return false;
    if (digits == 1 && parts[part] == 0) return false;  // leading zero
    if (digits == 9) return false;
    parts[part] = parts[part] * 10 + (c - '0');
    ++digits;
  }
  if (part != 2 || digits == 0) return false;
  out = {parts[0], parts[1], parts[2]};
  return true;
}

inline constexpr SemanticVersion kSemanticVersion = [] {
  SemanticVersion version;
  if (!parse_semantic_version(kVersion, version)) throw "kVersion is not a semantic version";
  return version;
}();

struct Rgb {
  std::uint8_t red, green, blue;
};

struct WindowConfig {
  std::string_view label;
  std::string_view title;
  std::string_view document;  // path in the asset table
  int width;                  // initial inner size, logical pixels
  int height;
  int min_width;  // smallest inner size at which every screen keeps its controls reachable
  int min_height;
  bool resizable;
  bool decorated;
  bool maximized;
  bool fullscreen;
  Rgb background;  // shown before the interface draws
};

// The only window. No position (the system places it), no maximum size, and a
// minimum of 900 x 600, the smallest size the interface lays its screens out for.
inline constexpr WindowConfig kMainWindow{
    .label = "main",
    .title = "Sagewell Client",
    .document = "/index.html",
    .width = 1200,
    .height = 800,
    .min_width = 900,
    .min_height = 600,
    .resizable = true,
    .decorated = true,
    .maximized = false,
    .fullscreen = false,
    .background = {0x02, 0x02, 0x02},
};

inline constexpr std::array<WindowConfig, 1> kWindows{kMainWindow};

// Applied to every HTML document served from the asset table. The interface
// talks to whichever analysis server the user chooses, so connect-src is open
// to any http(s)/ws(s) host; scripts only come from the document's own origin.
// Images come from the document's origin, the local-file scheme or data:
// addresses (no https origin for local files: this shell has none).
inline constexpr std::array<assets::CspDirectiveText, 4> kContentSecurityPolicy{{
    {"default-src", "'self'"},
    {"connect-src", "'self' http: https: ws: wss:"},
    {"img-src", "'self' asset: data:"},
    {"style-src", "'self' 'unsafe-inline'"},
}};

// Scheme and host of the internal origin the interface is served from.
inline constexpr std::string_view kInternalScheme = "sagewell";
inline constexpr std::string_view kInternalHost = "localhost";
inline constexpr std::string_view kInternalOrigin = "sagewell://localhost";

}  // namespace sagewell::app
