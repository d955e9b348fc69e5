/*
 * Turns a request path into a table key and tries it in several forms, falling back to the
 * application document.
 */
#include "assets/request_path.h"

#include <array>
#include <optional>

namespace sagewell::assets {
namespace {

std::optional<int> hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return std::nullopt;
}

}  // namespace

std::string percent_decode(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    // Both digits must lie within the text; "%4" at the end is copied literally.
    if (text[i] == '%' && i + 2 < text.size()) {
      const auto high = hex_value(text[i + 1]);
      const auto low = hex_value(text[i + 2]);
      if (high && low) {
        out += static_cast<char>(*high * 16 + *low);
        i += 2;
        continue;
      }
    }
    out += text[i];
  }
  return out;
}

std::string normalise_request_path(std::string_view request_path) {
  // Done before decoding, so an encoded slash survives: "/a%2F" becomes "a/", while "/a/" becomes
  // "a".
  if (request_path.ends_with('/')) request_path.remove_suffix(1);
  std::string path = percent_decode(request_path);
  if (path.starts_with('/')) path.erase(0, 1);
  if (path.empty()) path = "index.html";
  return path;
}

ResolvedAsset resolve_request(AssetTable table, std::string_view request_path) {
  const std::string path = normalise_request_path(request_path);
  // "docs" is tried as "/docs", "/docs.html", "/docs/index.html", then "/index.html"; the first
  // hit wins.
  const std::array<std::string, 4> candidates{
      "/" + path, "/" + path + ".html", "/" + path + "/index.html", "/index.html"};
  for (const auto& key : candidates) {
    if (const Asset* asset = find_asset(table, key)) return {asset, key};
  }
  // Unlike a matched key, this path has had its leading slash removed.
  return {nullptr, path};
}

}  // namespace sagewell::assets
