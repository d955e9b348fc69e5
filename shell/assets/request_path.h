// Maps a request path of the internal origin to an entry of the asset table.
#pragma once

#include <string>
#include <string_view>

#include "assets/asset_table.h"

namespace sagewell::assets {

// Decodes %XX sequences; malformed sequences are kept as they are.
std::string percent_decode(std::string_view text);

// Removes one trailing "/", percent-decodes, removes one leading "/";
// the empty result becomes "index.html".
std::string normalise_request_path(std::string_view request_path);

struct ResolvedAsset {
  const Asset* asset = nullptr;  // null: not even the application document exists
  std::string key;               // the table key that matched, or the normalised path
};

// Exact lookup of the normalised path, then its ".html" form, then its
// "/index.html" form, then "index.html": any unknown path yields the application
// document. Lookups never touch the file system, so ".." cannot escape the table.
ResolvedAsset resolve_request(AssetTable table, std::string_view request_path);

}  // namespace sagewell::assets
