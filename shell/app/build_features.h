// What a build of the program was made with, written into the program file as
// one marked line ("SAGEWELL-BUILD-FEATURES:version=…;type=…;automation=on|off;
// devtools=on|off;updates=on|off"). `sagewell-client --build-features` prints
// it; the release tool reads it from an installer's bytes, without running
// anything, and refuses to sign a build made for testing.
#pragma once

#include <array>
#include <cstddef>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace sagewell::app {

inline constexpr std::string_view kBuildFeaturesPrefix = "SAGEWELL-BUILD-FEATURES:";
inline constexpr std::size_t kBuildFeaturesMaxSize = 192;

struct BuildFeatures {
  std::string version;
  std::string build_type;   // CMAKE_BUILD_TYPE
  bool automation = false;  // WebDriver and the --test-* options; update settings from the environment
  bool devtools = false;    // the web inspector
  bool updates = false;     // an update endpoint and key are compiled in
};

// The marked line, put together at compile time so that it sits in the
// program file as one run of bytes.
struct BuildFeaturesMark {
  std::array<char, kBuildFeaturesMaxSize> text{};
  std::size_t size = 0;
  constexpr std::string_view view() const { return {text.data(), size}; }
};

constexpr BuildFeaturesMark build_features_mark(std::initializer_list<std::string_view> parts) {
  BuildFeaturesMark mark;
  for (const std::string_view part : parts) {
    for (const char c : part) mark.text.at(mark.size++) = c;  // too long: not a constant
  }
  return mark;
}

// The fields after the prefix; null unless every field is present and valid.
std::optional<BuildFeatures> parse_build_features(std::string_view fields);

// Why a build must not be published: test features, an unoptimised build type,
// no update settings. Empty for a build fit to ship.
std::vector<std::string> release_refusals(const BuildFeatures& features);

}  // namespace sagewell::app
