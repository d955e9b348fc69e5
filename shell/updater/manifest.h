// The update manifest served at the release endpoint, and the choice of the
// installer entry for this program's platform keys.
#pragma once

#include <map>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "updater/semver.h"

namespace sagewell::updater {

class ManifestError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

struct InstallerEntry {
  std::string url;        // https address of the installer
  std::string signature;  // base64 of the installer's minisign signature file
};

struct Manifest {
  std::string version;  // as written ("version", or "name" in its place)
  Semver semver;
  std::optional<std::string> notes;
  std::optional<std::string> pub_date;
  std::map<std::string, InstallerEntry> platforms;  // empty without "platforms"
  std::optional<InstallerEntry> single;             // top-level "url" and "signature"
  nlohmann::json raw;
};

// Throws ManifestError naming the first problem: not a JSON object, missing or
// invalid version, a mistyped optional field, an entry without an https "url"
// or a text "signature", a date that is not RFC 3339.
Manifest parse_manifest(std::string_view body);

// The entry for the first of `keys` present under "platforms"; without
// "platforms", the top-level entry. Throws ManifestError naming the keys tried.
InstallerEntry select_installer(const Manifest& manifest, std::span<const std::string> keys);

// Keys tried in order: "<os>-<arch>-<packaging kind>", then "<os>-<arch>".
std::vector<std::string> platform_keys(std::string_view os, std::string_view arch,
                                       std::string_view packaging_kind);

// This build's keys: on Linux "linux-<arch>-<kind>" and "linux-<arch>"; on
// Windows "windows-<arch>-nsis" and "windows-<arch>".
std::vector<std::string> native_platform_keys(std::string_view packaging_kind);

bool is_rfc3339(std::string_view text);

}  // namespace sagewell::updater
