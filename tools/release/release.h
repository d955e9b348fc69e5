// The release tool's work: sign an installer into a manifest entry, and check
// a whole release (manifest and every installer it names) against the public
// key before it is published.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

namespace sagewell::release {

struct SignRequest {
  std::filesystem::path installer;
  std::filesystem::path secret_key;
  std::optional<std::string> password;  // for an encrypted key
  std::string url;                      // where the installer will be published
  std::string version;                  // the release the installer is signed for
  std::string platform;                 // the manifest's platform key for it
  bool test_build = false;  // sign any build, or none, as any version (test hosts only)
};

struct SignedInstaller {
  std::string signature_file;  // minisign signature file text
  nlohmann::ordered_json entry;  // {"url": ..., "signature": base64 of the file}
};

// Throws std::runtime_error (unreadable key or installer, wrong password, non-https url, a
// program not fit to ship or of another version than `version`).
SignedInstaller sign_installer(const SignRequest& request);

struct PublishRequest {
  std::vector<std::pair<std::string, std::filesystem::path>> packages;  // platform key, file
  std::filesystem::path secret_key;
  std::optional<std::string> password;
  std::filesystem::path public_key;  // the release is verified with it before it is done
  std::string base_url;              // https address the out folder will be published at
  std::filesystem::path out_dir;
  std::string manifest_name = "latest-client.json";
  std::optional<std::filesystem::path> previous_manifest;  // the version must be higher
  std::string notes;
  bool test_build = false;
};

struct PublishReport {
  std::string version;
  std::filesystem::path manifest;  // written into out_dir
  std::vector<std::string> checked;
};

// Signs every package, writes them, their signatures and the manifest into the
// out folder, then verifies the folder as it will be served. Throws
// std::runtime_error naming the first reason not to publish.
PublishReport publish_release(const PublishRequest& request);

struct VerifyRequest {
  std::string manifest;  // a file path or an https address
  std::filesystem::path public_key;
  std::vector<std::string> required_platforms;  // each must be present
  std::optional<std::string> ca_file;           // extra authority for https
  // Installers read from this folder by file name instead of being downloaded.
  std::optional<std::filesystem::path> local_dir;
};

struct VerifyReport {
  std::vector<std::string> checked;   // one line per verified installer
  std::vector<std::string> problems;  // empty when the release may be published
};

// Never throws for a broken release: every problem is listed.
VerifyReport verify_release(const VerifyRequest& request);

}  // namespace sagewell::release
