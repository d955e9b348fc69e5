// Asset packer: reads a directory tree, brotli-compresses every file and emits
// C++ source for a sorted table the shell looks up by exact path.
#pragma once

#include <cstddef>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace sagewell::tools {

struct PackedAsset {
  std::string path;        // absolute form inside the table, e.g. "/assets/index.js"
  std::string compressed;  // brotli stream
  std::size_t original_size = 0;
};

// Collects every regular file under `root` (hidden entries skipped), sorted by path.
// Throws std::runtime_error when the folder cannot be read or a file fails to compress.
std::vector<PackedAsset> pack_directory(const std::filesystem::path& root);

// Brotli at maximum quality: packing runs once per build, decoding at every request.
std::string compress(std::string_view bytes);

// C++ source defining `sagewell::assets::embedded_assets()` over the given entries.
std::string emit_table_source(const std::vector<PackedAsset>& assets);

}  // namespace sagewell::tools
