/*
 * Carries out an update in two steps. check_for_update fetches the manifest, picks the installer
 * entry for this platform and returns an Update only when its version is higher than the running
 * one. download_and_verify takes that Update, fetches the installer and hands the bytes back only
 * after the signature and the release named in its trusted comment have both been checked. Each
 * step reads the configured key before its request, so a bad key costs no traffic.
 */
#include "updater/update_service.h"

#include <span>

#include "updater/minisign.h"
#include "updater/release_binding.h"
#include "updater/semver.h"

namespace sagewell::updater {
namespace {

// Absent text becomes an explicit JSON null, so the key is still present for the reader.
nlohmann::ordered_json text_or_null(const std::optional<std::string>& text) {
  return text ? nlohmann::ordered_json(*text) : nlohmann::ordered_json(nullptr);
}

// Rethrows minisign::Error as std::runtime_error with context, and gives an unset key its own
// message so it is not mistaken for a damaged one.
minisign::PublicKey configured_key(const UpdaterSettings& settings) {
  if (settings.public_key.empty()) {
    throw std::runtime_error("no update public key is configured in this build");
  }
  try {
    return minisign::public_key_from_setting(settings.public_key);
  } catch (const minisign::Error& error) {
    throw std::runtime_error(std::string("the configured update public key is unreadable: ") +
                             error.what());
  }
}

}  // namespace

nlohmann::ordered_json update_metadata(std::uint32_t rid, const Update& update) {
  nlohmann::ordered_json json;
  json["rid"] = rid;
  json["currentVersion"] = update.current_version;
  json["version"] = update.version;
  json["date"] = text_or_null(update.date);
  json["body"] = text_or_null(update.body);
  json["rawJson"] = update.raw;
  return json;
}

std::optional<Update> check_for_update(const UpdaterSettings& settings, const HeaderList& headers,
                                       long timeout_ms, const std::atomic<bool>* cancelled) {
  const auto running = parse_semver(settings.current_version);
  if (!running) throw std::runtime_error("the running version is not a semantic version");
  (void)configured_key(settings);  // an unusable key fails before any request
  const auto answer = https_get({.url = settings.endpoint,
                                 .headers = headers,
                                 .accept = "application/json",
                                 .user_agent = settings.user_agent,
                                 .timeout_ms = timeout_ms,
                                 .max_body = kMaxManifestBytes,
                                 .ca_file = settings.ca_file,
                                 .cancelled = cancelled});
  // Must come before the range check: 204 counts as a success there, but has no manifest to parse.
  if (answer.status == 204) return std::nullopt;
  if (answer.status < 200 || answer.status >= 300) {
    throw std::runtime_error("Update check failed with status: " + std::to_string(answer.status));
  }
  const Manifest manifest = parse_manifest(answer.body);
  // Runs before the version comparison, so a manifest without an entry for this platform is an
  // error even when it offers nothing newer.
  const InstallerEntry installer = select_installer(manifest, settings.platform_keys);
  // Equal versions give no update either: 0.1.86+build.7 compares equal to 0.1.86.
  if (compare(manifest.semver, *running) <= 0) return std::nullopt;
  return Update{.current_version = settings.current_version,
                .version = manifest.version,
                .date = manifest.pub_date,
                .body = manifest.notes,
                .raw = manifest.raw,
                .installer = installer};
}

VerifiedInstaller download_and_verify(const UpdaterSettings& settings, const Update& update,
                                      const HeaderList& headers, long timeout_ms,
                                      const DownloadEvents& events,
                                      const std::atomic<bool>* cancelled) {
  const auto key = configured_key(settings);
  auto answer = https_get({.url = update.installer.url,
                           .headers = headers,
                           .accept = "application/octet-stream",
                           .user_agent = settings.user_agent,
                           .timeout_ms = timeout_ms,
                           .timeout_bounds_whole_request = false,
                           .max_body = kMaxInstallerBytes,
                           .ca_file = settings.ca_file,
                           .on_start = events.started,
                           .on_chunk = events.progress,
                           .cancelled = cancelled});
  if (answer.status < 200 || answer.status >= 300) {
    throw std::runtime_error("Download request failed with status: " +
                             std::to_string(answer.status));
  }
  // Reports the end of the transfer, not acceptance: verification is still to come and may throw.
  // The test matters because calling an empty std::function throws.
  if (events.finished) events.finished();
  // A view of the body, not a copy, so the body must stay in place until the checks below are
  // done.
  const std::span<const std::uint8_t> bytes(
      reinterpret_cast<const std::uint8_t*>(answer.body.data()), answer.body.size());
  try {
    // The trusted comment is used only after the signature over the bytes and key has been
    // verified; before that it is unproven text.
    const auto signature = minisign::verify_base64(key, update.installer.signature, bytes);
    // The manifest is not signed: the signature itself must name what is offered.
    check_binding(signature.trusted_comment, update.version, settings.platform_keys,
                  update.installer.url);
  } catch (const minisign::Error& error) {
    throw std::runtime_error(std::string("installer signature check failed: ") + error.what());
  } catch (const BindingError& error) {
    throw std::runtime_error(std::string("installer signature check failed: ") + error.what());
  }
  // The body is moved out last, since the span above refers to it.
  return {update.version, std::move(answer.body)};
}

}  // namespace sagewell::updater
