// How long the web view may keep a served file. Names the interface build
// gives a content hash ("/assets/index-DAuylIpB.js") never change meaning, so
// they are kept for a year; everything else, the document above all, is asked
// for afresh, so a new build is seen at once.
#pragma once

#include <string_view>

namespace sagewell::assets {

inline constexpr std::string_view kCacheForever = "public, max-age=31536000, immutable";
inline constexpr std::string_view kCacheNever = "no-cache";

// True for "/assets/<name>-<hash>.<ext>" with a hash of at least eight
// letters, digits, '-' or '_'.
bool is_content_hashed(std::string_view key);

std::string_view cache_control_for(std::string_view key);

}  // namespace sagewell::assets
