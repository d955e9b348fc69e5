// The updater's settings: the release endpoint and public key are build
// settings. Test builds (never release builds) also honour three environment
// variables, so tests can point a copy at a local HTTPS release host:
// SAGEWELL_TEST_UPDATE_ENDPOINT, SAGEWELL_TEST_UPDATE_PUBLIC_KEY and
// SAGEWELL_TEST_UPDATE_CA_FILE (an extra certificate authority; verification
// itself stays on).
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "updater/update_service.h"

namespace sagewell::updater {

struct BuildUpdateSettings {
  std::string_view endpoint;
  std::string_view public_key;
  bool honour_test_overrides = false;
};

using EnvironmentLookup = std::function<const char*(const char* name)>;

UpdaterSettings updater_settings(std::string_view running_version, std::string_view packaging_kind,
                                 const BuildUpdateSettings& build,
                                 const EnvironmentLookup& environment);

inline constexpr std::string_view kUpdatesNotConfigured = "Updates are not configured in this build.";

// Why this copy cannot update itself, if it cannot: the packaging's reason
// (see packaging.h), else updates not configured (no endpoint or no key).
std::optional<std::string> updates_off_reason(const UpdaterSettings& settings,
                                              std::string_view packaging_kind);

}  // namespace sagewell::updater
