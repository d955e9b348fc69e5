// The record `app_install_info` answers with.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace sagewell::commands {

struct InstallInfo {
  std::string running_version;
  std::optional<std::string> executable_path;
  std::optional<std::string> bundle_path;
  std::optional<std::string> bundle_version;
  bool installable_bundle = false;
  bool bundle_version_matches_running = false;
  std::optional<std::string> detail;
};

// The installed application is the running executable itself, so the bundle
// is the folder holding it and its version is the running version. The copy
// is installable unless `not_installable` gives the reason it is not.
InstallInfo make_install_info(std::string_view version,
                              const std::optional<std::filesystem::path>& executable,
                              const std::optional<std::string>& not_installable = std::nullopt);

// Keys in the fixed order runningVersion, executablePath, bundlePath,
// bundleVersion, installableBundle, bundleVersionMatchesRunning, detail.
nlohmann::ordered_json to_json(const InstallInfo& info);

// Bytes as UTF-8 text; every ill-formed sequence becomes U+FFFD.
std::string to_display_text(std::string_view bytes);

}  // namespace sagewell::commands
