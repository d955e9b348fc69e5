// The self-update component's work: check the endpoint, then download an
// installer and verify its minisign signature. Synchronous; the updater
// commands run it on the background runtime.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "updater/https_get.h"
#include "updater/manifest.h"

namespace sagewell::updater {

struct UpdaterSettings {
  std::string endpoint;    // https address of the manifest
  std::string public_key;  // base64 of a minisign public key file
  std::string current_version;
  std::vector<std::string> platform_keys;  // tried in order
  std::optional<std::string> ca_file;      // extra test authority (test builds only)
  std::string user_agent;
};

// An update found by a check, kept in the shell under a resource id.
struct Update {
  std::string current_version;
  std::string version;
  std::optional<std::string> date;
  std::optional<std::string> body;
  nlohmann::json raw;
  InstallerEntry installer;
};

// Metadata for the page: rid, currentVersion, version, date, body, rawJson.
nlohmann::ordered_json update_metadata(std::uint32_t rid, const Update& update);

// Null for a 204 answer or a version not strictly higher than the running one.
// Throws std::runtime_error for every failure (status, transport, manifest,
// no entry for the platform keys).
std::optional<Update> check_for_update(const UpdaterSettings& settings, const HeaderList& headers,
                                       long timeout_ms, const std::atomic<bool>* cancelled);

struct DownloadEvents {
  std::function<void(std::optional<std::uint64_t> content_length)> started;
  std::function<void(std::size_t chunk_length)> progress;
  std::function<void()> finished;
};

// Installer bytes whose signature verified against the configured key.
struct VerifiedInstaller {
  std::string version;
  std::string bytes;
};

// Throws std::runtime_error: "Download request failed with status: N", a
// transfer failure, or a signature that cannot be read or does not verify.
VerifiedInstaller download_and_verify(const UpdaterSettings& settings, const Update& update,
                                      const HeaderList& headers, long timeout_ms,
                                      const DownloadEvents& events,
                                      const std::atomic<bool>* cancelled);

// Largest manifest and installer accepted from the release host.
inline constexpr std::uint64_t kMaxManifestBytes = 1 << 20;
inline constexpr std::uint64_t kMaxInstallerBytes = 1ull << 30;

}  // namespace sagewell::updater
