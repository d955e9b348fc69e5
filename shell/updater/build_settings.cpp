/*
 * Builds the updater's settings from build values, lets environment variables replace some of them
 * when the build allows it, and then judges from the result whether updates can run.
 */
#include "updater/build_settings.h"

#include <curl/curl.h>

#include "updater/packaging.h"

namespace sagewell::updater {

UpdaterSettings updater_settings(std::string_view running_version, std::string_view packaging_kind,
                                 const BuildUpdateSettings& build,
                                 const EnvironmentLookup& environment) {
  UpdaterSettings settings{
      .endpoint = std::string(build.endpoint),
      .public_key = std::string(build.public_key),
      .current_version = std::string(running_version),
      .platform_keys = native_platform_keys(packaging_kind),
      .user_agent = "sagewell-updater/" + std::string(running_version) + " libcurl/" +
                    curl_version_info(CURLVERSION_NOW)->version,
  };
  if (!build.honour_test_overrides) return settings;
  // An unset and an empty variable both count as absent, so the endpoint and key keep their build
  // values and the CA file stays unset.
  const auto take = [&](const char* name) -> std::optional<std::string> {
    const char* value = environment(name);
    if (!value || !*value) return std::nullopt;
    return std::string(value);
  };
  if (auto endpoint = take("SAGEWELL_TEST_UPDATE_ENDPOINT")) settings.endpoint = *endpoint;
  if (auto key = take("SAGEWELL_TEST_UPDATE_PUBLIC_KEY")) settings.public_key = *key;
  settings.ca_file = take("SAGEWELL_TEST_UPDATE_CA_FILE");
  return settings;
}

std::optional<std::string> updates_off_reason(const UpdaterSettings& settings,
                                              std::string_view packaging_kind) {
  // The packaging reason wins when both apply. The settings are checked after overrides, so a
  // build without an endpoint or key counts as configured once the test variables supply them.
  if (auto reason = not_installable_reason(packaging_kind)) return reason;
  if (settings.endpoint.empty() || settings.public_key.empty()) {
    return std::string(kUpdatesNotConfigured);
  }
  return std::nullopt;
}

}  // namespace sagewell::updater
