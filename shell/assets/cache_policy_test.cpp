#include "assets/cache_policy.h"

#include <gtest/gtest.h>

namespace sagewell::assets {
namespace {

TEST(CachePolicy, OnlyContentHashedBuildFilesAreKept) {
  const std::pair<std::string_view, std::string_view> cases[] = {
      {"/assets/index-DAuylIpB.js", kCacheForever},
      {"/assets/index-Jo4sCgL5.css", kCacheForever},
      {"/assets/index-D_st-Vs9.css", kCacheForever},   // '-' and '_' inside the hash
      {"/index.html", kCacheNever},                    // the document is always fresh
      {"/sagewell-logo.png", kCacheNever},             // stable name, may change with a build
      {"/assets/index.js", kCacheNever},
      {"/assets/index-abc.js", kCacheNever},           // too short for a hash
      {"/assets/-DAuylIpB.js", kCacheNever},           // no name before the hash
      {"/assets/index-DAuylIp!.js", kCacheNever},
      {"/assets/sub/index-DAuylIpB.js", kCacheNever},
      {"/other/index-DAuylIpB.js", kCacheNever},
      {"/assets/index-DAuylIpB", kCacheNever},         // no extension
  };
  for (const auto& [key, expected] : cases) {
    EXPECT_EQ(cache_control_for(key), expected) << key;
  }
}

}  // namespace
}  // namespace sagewell::assets
