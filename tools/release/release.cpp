#include "release/release.h"

#include <chrono>
#include <fstream>
#include <iterator>
#include <span>
#include <stdexcept>

#include "updater/https_get.h"
#include "updater/manifest.h"
#include "updater/minisign.h"

namespace sagewell::release {
namespace {

namespace minisign = updater::minisign;

std::string read_file(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error("cannot read " + path.string());
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::span<const std::uint8_t> bytes_of(const std::string& text) {
  return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

std::string fetch(const std::string& url, const std::optional<std::string>& ca_file,
                  const char* accept, std::uint64_t limit) {
  const auto answer = updater::https_get({.url = url,
                                          .headers = {},
                                          .accept = accept,
                                          .user_agent = "sagewell-release",
                                          .timeout_ms = 60000,
                                          .timeout_bounds_whole_request = false,
                                          .max_body = limit,
                                          .ca_file = ca_file,
                                          .on_start = {},
                                          .on_chunk = {}});
  if (answer.status < 200 || answer.status >= 300) {
    throw std::runtime_error(url + " answered with status " + std::to_string(answer.status));
  }
  return answer.body;
}

}  // namespace

SignedInstaller sign_installer(const SignRequest& request) {
  if (!request.url.starts_with("https://")) {
    throw std::runtime_error("the installer address must be https: " + request.url);
  }
  const auto key = minisign::parse_secret_key(read_file(request.secret_key), request.password);
  const std::string installer = read_file(request.installer);
  std::string comment = request.trusted_comment;
  if (comment.empty()) {
    const auto now = std::chrono::duration_cast<std::chrono::seconds>(
                         std::chrono::system_clock::now().time_since_epoch())
                         .count();
    comment = "timestamp:" + std::to_string(now) +
              "\tfile:" + request.installer.filename().string() + "\thashed";
  }
  SignedInstaller out;
  out.signature_file = minisign::sign(key, bytes_of(installer), comment);
  // Check our own output before anyone relies on it.
  minisign::verify(minisign::public_key_of(key), minisign::parse_signature(out.signature_file),
                   bytes_of(installer));
  out.entry["url"] = request.url;
  out.entry["signature"] = minisign::base64_encode(out.signature_file);
  return out;
}

VerifyReport verify_release(const VerifyRequest& request) {
  VerifyReport report;
  const auto problem = [&](std::string text) { report.problems.push_back(std::move(text)); };

  std::optional<minisign::PublicKey> key;
  try {
    key = minisign::parse_public_key(read_file(request.public_key));
  } catch (const std::exception& error) {
    problem(std::string("public key unreadable: ") + error.what());
  }

  updater::Manifest manifest;
  try {
    if (request.manifest.find("://") != std::string::npos &&
        !request.manifest.starts_with("https://")) {
      throw std::runtime_error("only an https address or a file can be verified: " +
                               request.manifest);
    }
    const std::string body = request.manifest.starts_with("https://")
                                 ? fetch(request.manifest, request.ca_file, "application/json",
                                         1 << 20)
                                 : read_file(request.manifest);
    manifest = updater::parse_manifest(body);
  } catch (const std::exception& error) {
    problem(std::string("manifest: ") + error.what());
    return report;
  }

  std::map<std::string, updater::InstallerEntry> entries = manifest.platforms;
  if (manifest.single) entries.emplace("(top-level url)", *manifest.single);
  if (entries.empty()) problem("manifest names no installer: the platform list is empty");
  for (const auto& required : request.required_platforms) {
    if (!manifest.platforms.contains(required) && !manifest.single) {
      problem("manifest has no entry for the platform " + required);
    }
  }
  if (!key) return report;

  // One download per address, even when several platforms share an installer.
  std::map<std::string, std::string> downloaded;
  for (const auto& [platform, entry] : entries) {
    try {
      auto it = downloaded.find(entry.url);
      if (it == downloaded.end()) {
        it = downloaded
                 .emplace(entry.url, fetch(entry.url, request.ca_file, "application/octet-stream",
                                           1ull << 31))
                 .first;
      }
      minisign::verify_base64(*key, entry.signature, bytes_of(it->second));
      report.checked.push_back(platform + ": " + entry.url + " (" +
                               std::to_string(it->second.size()) + " bytes) verified");
    } catch (const std::exception& error) {
      problem(platform + ": " + entry.url + ": " + error.what());
    }
  }
  return report;
}

}  // namespace sagewell::release
