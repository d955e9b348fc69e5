// The build of the program an installer carries, read from the installer's
// bytes without running or unpacking anything: the program's build mark is
// found in the installer itself or in one of its gzip streams (the per-user
// installer's payload, the Debian package's data archive).
#pragma once

#include <string_view>
#include <vector>

#include "app/build_features.h"

namespace sagewell::release {

// Every distinct build mark found; empty when the installer holds no program.
// Inflates at most `max_inflated` bytes in all (a bomb stops the search).
std::vector<app::BuildFeatures> build_features_in(std::string_view installer,
                                                  std::size_t max_inflated = std::size_t{4} << 30);

}  // namespace sagewell::release
