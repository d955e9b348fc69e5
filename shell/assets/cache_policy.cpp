#include "assets/cache_policy.h"

namespace sagewell::assets {
namespace {

bool is_hash_char(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
         c == '_';
}

}  // namespace

bool is_content_hashed(std::string_view key) {
  constexpr std::string_view kFolder = "/assets/";
  if (!key.starts_with(kFolder)) return false;
  const std::string_view name = key.substr(kFolder.size());
  if (name.find('/') != std::string_view::npos) return false;
  const auto dot = name.rfind('.');
  if (dot == std::string_view::npos) return false;
  const std::string_view stem = name.substr(0, dot);
  // The hash may itself contain '-': look for a name part, a dash, then at
  // least eight hash characters reaching the extension.
  for (std::size_t dash = stem.find('-'); dash != std::string_view::npos;
       dash = stem.find('-', dash + 1)) {
    const std::string_view hash = stem.substr(dash + 1);
    if (dash == 0 || hash.size() < 8) continue;
    bool all = true;
    for (const char c : hash) all = all && is_hash_char(c);
    if (all) return true;
  }
  return false;
}

std::string_view cache_control_for(std::string_view key) {
  return is_content_hashed(key) ? kCacheForever : kCacheNever;
}

}  // namespace sagewell::assets
