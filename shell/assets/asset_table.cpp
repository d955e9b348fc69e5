/*
 * Binary-searches the path-sorted table; in an unsorted one, entries that exist could be missed.
 */
#include "assets/asset_table.h"

#include <algorithm>

namespace sagewell::assets {

const Asset* find_asset(AssetTable table, std::string_view path) {
  const auto it = std::lower_bound(table.begin(), table.end(), path,
                                   [](const Asset& asset, std::string_view key) {
                                     return asset.path < key;
                                   });
  // lower_bound yields the first path not less than the key, so equality still has to be checked.
  return it != table.end() && it->path == path ? &*it : nullptr;
}

}  // namespace sagewell::assets
