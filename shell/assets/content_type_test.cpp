/*
 * Checks the extension lookup through one table of paths, covering both known types and the
 * octet-stream fallback.
 */
#include "assets/content_type.h"

#include <gtest/gtest.h>

namespace sagewell::assets {
namespace {

TEST(ContentType, FollowsTheExtension) {
  // "/LOGO.PNG" covers case folding, "/.hidden" a name whose only dot comes first, "/dir.d/file" a
  // dot in the folder alone, and "/archive.tar.unknown" that only the last extension counts.
  const std::pair<std::string_view, std::string_view> cases[] = {
      {"/index.html", "text/html"},
      {"/assets/index-DAuylIpB.js", "text/javascript"},
      {"/assets/index-Jo4sCgL5.css", "text/css"},
      {"/sagewell-logo.png", "image/png"},
      {"/LOGO.PNG", "image/png"},
      {"/icon.svg", "image/svg+xml"},
      {"/data.json", "application/json"},
      {"/font.woff2", "font/woff2"},
      {"/module.mjs", "text/javascript"},
      {"/engine.wasm", "application/wasm"},
      {"/favicon.ico", "image/vnd.microsoft.icon"},
      {"/README", "application/octet-stream"},
      {"/.hidden", "application/octet-stream"},
      {"/archive.tar.unknown", "application/octet-stream"},
      {"/dir.d/file", "application/octet-stream"},
      {"", "application/octet-stream"},
  };
  for (const auto& [path, type] : cases) EXPECT_EQ(content_type_for(path), type) << path;
}

}  // namespace
}  // namespace sagewell::assets
