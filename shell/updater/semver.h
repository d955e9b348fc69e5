// Semantic versions (MAJOR.MINOR.PATCH[-PRERELEASE][+BUILD]) read strictly and
// ordered by precedence, so that only a strictly higher release is an update.
#pragma once

#include <compare>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace sagewell::updater {

struct Semver {
  std::uint64_t major = 0;
  std::uint64_t minor = 0;
  std::uint64_t patch = 0;
  std::vector<std::string> prerelease;  // dot-separated identifiers
  // Build metadata is accepted and ignored: it never changes precedence.
};

// Null for anything that is not a valid semantic version (leading zeros,
// missing parts, empty identifiers, characters outside [0-9A-Za-z-], numbers
// that do not fit). A leading "v" is not accepted.
std::optional<Semver> parse_semver(std::string_view text);

// Precedence order: core numbers, then a release above its pre-releases, then
// identifier by identifier (numeric below alphanumeric, numbers by value).
std::strong_ordering compare(const Semver& a, const Semver& b);

std::string to_string(const Semver& version);

}  // namespace sagewell::updater
