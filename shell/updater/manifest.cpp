/*
 * Turns the JSON text of an update manifest into a checked Manifest and picks the installer entry
 * for a platform. parse_manifest validates the fields in turn and throws ManifestError at the
 * first problem, so select_installer works on entries that already have an https address and a
 * non-empty signature. The key functions build the list that select_installer walks, most specific
 * key first.
 */
#include "updater/manifest.h"

#include <cctype>

namespace sagewell::updater {
namespace {

// A missing key and a JSON null both count as absent, while a value of another type is an error.
std::optional<std::string> optional_text(const nlohmann::json& object, const char* key) {
  const auto it = object.find(key);
  if (it == object.end() || it->is_null()) return std::nullopt;
  if (!it->is_string()) throw ManifestError(std::string("\"") + key + "\" is not a text");
  return it->get<std::string>();
}

InstallerEntry entry_from(const nlohmann::json& object, const std::string& where) {
  if (!object.is_object()) throw ManifestError(where + " is not an object");
  const auto url = optional_text(object, "url");
  const auto signature = optional_text(object, "signature");
  if (!url || !url->starts_with("https://") || url->size() == 8) {
    throw ManifestError(where + " has no https \"url\"");
  }
  if (!signature || signature->empty()) throw ManifestError(where + " has no \"signature\"");
  return {*url, *signature};
}

bool digits(std::string_view text, std::size_t at, std::size_t count) {
  if (at + count > text.size()) return false;
  for (std::size_t i = at; i < at + count; ++i) {
    if (!std::isdigit(static_cast<unsigned char>(text[i]))) return false;
  }
  return true;
}

}  // namespace

// The length test comes before the first indexed read; the shortest valid text, such as
// "2026-12-01T10:00:00Z", has 20 characters.
bool is_rfc3339(std::string_view t) {
  // YYYY-MM-DDTHH:MM:SS[.frac](Z|+HH:MM|-HH:MM)
  if (!digits(t, 0, 4) || t.size() < 20 || t[4] != '-' || !digits(t, 5, 2) || t[7] != '-' ||
      !digits(t, 8, 2) || (t[10] != 'T' && t[10] != 't' && t[10] != ' ') || !digits(t, 11, 2) ||
      t[13] != ':' || !digits(t, 14, 2) || t[16] != ':' || !digits(t, 17, 2)) {
    return false;
  }
  const auto number = [&](std::size_t at) { return (t[at] - '0') * 10 + (t[at + 1] - '0'); };
  // A seconds value of 60 is let through for leap seconds.
  if (number(5) < 1 || number(5) > 12 || number(8) < 1 || number(8) > 31 || number(11) > 23 ||
      number(14) > 59 || number(17) > 60) {
    return false;
  }
  std::size_t at = 19;
  if (at < t.size() && t[at] == '.') {
    const std::size_t start = ++at;
    while (at < t.size() && std::isdigit(static_cast<unsigned char>(t[at]))) ++at;
    if (at == start) return false;
  }
  if (at == t.size()) return false;
  if ((t[at] == 'Z' || t[at] == 'z') && at + 1 == t.size()) return true;
  // An offset such as "+01:00" is six characters and must end the text.
  return (t[at] == '+' || t[at] == '-') && at + 6 == t.size() && digits(t, at + 1, 2) &&
         t[at + 3] == ':' && digits(t, at + 4, 2) && number(at + 1) <= 23 && number(at + 4) <= 59;
}

Manifest parse_manifest(std::string_view body) {
  // With exceptions off, broken JSON comes back as a discarded value, so callers see a
  // ManifestError as for the other problems.
  auto json = nlohmann::json::parse(body, nullptr, /*allow_exceptions=*/false);
  if (json.is_discarded()) throw ManifestError("manifest is not valid JSON");
  if (!json.is_object()) throw ManifestError("manifest is not a JSON object");
  Manifest manifest;
  auto version = optional_text(json, "version");
  // "name" is consulted when "version" is absent or null; a "version" of another type has already
  // thrown.
  if (!version) version = optional_text(json, "name");
  if (!version) throw ManifestError("manifest has no \"version\"");
  const auto semver = parse_semver(*version);
  if (!semver) throw ManifestError("manifest version \"" + *version + "\" is not a semantic version");
  manifest.version = *version;
  manifest.semver = *semver;
  manifest.notes = optional_text(json, "notes");
  manifest.pub_date = optional_text(json, "pub_date");
  if (manifest.pub_date && !is_rfc3339(*manifest.pub_date)) {
    throw ManifestError("\"pub_date\" is not an RFC 3339 date-time");
  }
  const auto platforms = json.find("platforms");
  if (platforms != json.end() && !platforms->is_null()) {
    if (!platforms->is_object()) throw ManifestError("\"platforms\" is not an object");
    for (const auto& [key, value] : platforms->items()) {
      // A bad entry for another platform fails the whole manifest, not just that platform.
      manifest.platforms.emplace(key, entry_from(value, "platform \"" + key + "\""));
    }
  } else if (json.contains("url") || json.contains("signature")) {
    manifest.single = entry_from(json, "manifest");
  }
  // Moved last, because the lookups above, including the `platforms` iterator, read from `json`.
  manifest.raw = std::move(json);
  return manifest;
}

InstallerEntry select_installer(const Manifest& manifest, std::span<const std::string> keys) {
  // Asks the raw object, since the map alone cannot tell an empty "platforms" from a manifest
  // without one.
  const bool has_platforms = manifest.raw.contains("platforms") &&
                             !manifest.raw["platforms"].is_null();
  if (has_platforms) {
    for (const auto& key : keys) {
      const auto it = manifest.platforms.find(key);
      if (it != manifest.platforms.end()) return it->second;
    }
  } else if (manifest.single) {
    return *manifest.single;
  }
  std::string tried;
  for (const auto& key : keys) tried += (tried.empty() ? "" : ", ") + key;
  throw ManifestError("manifest has no installer for this platform (tried " + tried + ")");
}

std::vector<std::string> platform_keys(std::string_view os, std::string_view arch,
                                       std::string_view packaging_kind) {
  const std::string base = std::string(os) + "-" + std::string(arch);
  return {base + "-" + std::string(packaging_kind), base};
}

// The architecture is the one compiled for, not that of the machine the program runs on.
std::vector<std::string> native_platform_keys(std::string_view packaging_kind) {
#if defined(__x86_64__) || defined(_M_X64)
  constexpr std::string_view arch = "x86_64";
#elif defined(__aarch64__) || defined(_M_ARM64)
  constexpr std::string_view arch = "aarch64";
#elif defined(__i386__) || defined(_M_IX86)
  constexpr std::string_view arch = "i686";
#else
  constexpr std::string_view arch = "unknown";
#endif
#if defined(_WIN32)
  (void)packaging_kind;
  // The Windows key is fixed to "nsis", whatever kind the caller gives.
  return platform_keys("windows", arch, "nsis");
#else
  return platform_keys("linux", arch, packaging_kind);
#endif
}

}  // namespace sagewell::updater
