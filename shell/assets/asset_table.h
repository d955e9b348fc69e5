// The embedded interface files: brotli-compressed bytes keyed by absolute path
// ("/index.html"), sorted by path and looked up by exact match only.
#pragma once

#include <cstddef>
#include <span>
#include <string_view>

namespace sagewell::assets {

struct Asset {
  std::string_view path;
  std::string_view compressed;
  std::size_t size;  // uncompressed
};

using AssetTable = std::span<const Asset>;

// Exact-path lookup in a table sorted by path; null when absent.
const Asset* find_asset(AssetTable table, std::string_view path);

// The table generated from the interface build output at build time.
AssetTable embedded_assets();

}  // namespace sagewell::assets
