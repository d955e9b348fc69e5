/*
 * Turns version text into a Semver and ranks two of them. parse_semver strips build metadata,
 * separates the prerelease from the core and validates each piece, returning null at the first bad
 * one. compare relies on that validation, because it ranks numeric identifiers by their length
 * before their digits. The private helpers split text without copying it; only prerelease
 * identifiers are copied into the result.
 */
#include "updater/semver.h"

#include <algorithm>
#include <charconv>

namespace sagewell::updater {
namespace {

bool is_digits(std::string_view text) {
  return !text.empty() && std::all_of(text.begin(), text.end(),
                                      [](char c) { return c >= '0' && c <= '9'; });
}

bool is_identifier(std::string_view text) {
  return !text.empty() && std::all_of(text.begin(), text.end(), [](char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '-';
  });
}

// "0" passes but "01" does not. from_chars reports overflow as an error, so 18446744073709551616,
// one above the 64-bit maximum, gives null instead of a wrapped number.
std::optional<std::uint64_t> numeric(std::string_view text) {
  if (!is_digits(text) || (text.size() > 1 && text[0] == '0')) return std::nullopt;
  std::uint64_t value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc{} || end != text.data() + text.size()) return std::nullopt;
  return value;
}

// Empty parts are kept so callers can reject them: "1..0" gives "1", "" and "0", and empty text
// gives one empty part. The views point into the caller's text, which must outlive them.
std::vector<std::string_view> split(std::string_view text, char separator) {
  std::vector<std::string_view> parts;
  std::size_t start = 0;
  for (std::size_t at = text.find(separator); at != std::string_view::npos;
       at = text.find(separator, start)) {
    parts.push_back(text.substr(start, at - start));
    start = at + 1;
  }
  parts.push_back(text.substr(start));
  return parts;
}

// Works on the digits as text, so numbers too large for 64 bits still compare correctly.
std::strong_ordering compare_identifiers(const std::string& a, const std::string& b) {
  const bool a_numeric = is_digits(a);
  const bool b_numeric = is_digits(b);
  if (a_numeric && b_numeric) {
    // Valid numeric identifiers have no leading zeros: longer means larger.
    if (a.size() != b.size()) return a.size() <=> b.size();
    return a.compare(b) <=> 0;
  }
  if (a_numeric) return std::strong_ordering::less;
  if (b_numeric) return std::strong_ordering::greater;
  return a.compare(b) <=> 0;  // ASCII order
}

}  // namespace

std::optional<Semver> parse_semver(std::string_view text) {
  // Build metadata goes first because it may contain a dash: in "1.0.0+a-b" that dash must not
  // start a prerelease.
  const auto plus = text.find('+');
  if (plus != std::string_view::npos) {
    for (const auto part : split(text.substr(plus + 1), '.')) {
      if (!is_identifier(part)) return std::nullopt;
    }
    text = text.substr(0, plus);
  }
  std::string_view core = text;
  std::string_view pre;
  // Only the first dash separates; later ones belong to identifiers, so "1.2.3-rc.1-x.7" leaves
  // "rc.1-x.7".
  const auto dash = text.find('-');
  if (dash != std::string_view::npos) {
    core = text.substr(0, dash);
    pre = text.substr(dash + 1);
    if (pre.empty()) return std::nullopt;
  }
  const auto numbers = split(core, '.');
  if (numbers.size() != 3) return std::nullopt;
  Semver version;
  std::uint64_t* fields[] = {&version.major, &version.minor, &version.patch};
  for (std::size_t i = 0; i < 3; ++i) {
    const auto value = numeric(numbers[i]);
    if (!value) return std::nullopt;
    *fields[i] = *value;
  }
  if (dash != std::string_view::npos) {
    for (const auto part : split(pre, '.')) {
      if (!is_identifier(part)) return std::nullopt;
      // compare_identifiers depends on this: with "01" allowed, it would rank above "2" for being
      // longer.
      if (is_digits(part) && part.size() > 1 && part[0] == '0') return std::nullopt;
      version.prerelease.emplace_back(part);
    }
  }
  return version;
}

std::strong_ordering compare(const Semver& a, const Semver& b) {
  if (const auto order = a.major <=> b.major; order != 0) return order;
  if (const auto order = a.minor <=> b.minor; order != 0) return order;
  if (const auto order = a.patch <=> b.patch; order != 0) return order;
  // With at least one list empty, equal sizes mean both are empty.
  if (a.prerelease.empty() || b.prerelease.empty()) {
    // A release ranks above its pre-releases.
    return b.prerelease.size() == a.prerelease.size() ? std::strong_ordering::equal
           : a.prerelease.empty()                     ? std::strong_ordering::greater
                                                      : std::strong_ordering::less;
  }
  const std::size_t shared = std::min(a.prerelease.size(), b.prerelease.size());
  for (std::size_t i = 0; i < shared; ++i) {
    if (const auto order = compare_identifiers(a.prerelease[i], b.prerelease[i]); order != 0) {
      return order;
    }
  }
  // All shared identifiers are equal, so the longer list ranks higher: alpha.1 is above alpha.
  return a.prerelease.size() <=> b.prerelease.size();
}

std::string to_string(const Semver& version) {
  std::string text = std::to_string(version.major) + "." + std::to_string(version.minor) + "." +
                     std::to_string(version.patch);
  for (std::size_t i = 0; i < version.prerelease.size(); ++i) {
    text += (i == 0 ? "-" : ".") + version.prerelease[i];
  }
  return text;
}

}  // namespace sagewell::updater
