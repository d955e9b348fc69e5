// The release tool's work: sign an installer into a manifest entry, and check
// a whole release (manifest and every installer it names) against the public
// key before it is published.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace sagewell::release {

struct SignRequest {
  std::filesystem::path installer;
  std::filesystem::path secret_key;
  std::optional<std::string> password;  // for an encrypted key
  std::string url;                      // where the installer will be published
  std::string trusted_comment;          // one line; empty: timestamp and file name
};

struct SignedInstaller {
  std::string signature_file;  // minisign signature file text
  nlohmann::ordered_json entry;  // {"url": ..., "signature": base64 of the file}
};

// Throws std::runtime_error (unreadable key or installer, wrong password, non-https url).
SignedInstaller sign_installer(const SignRequest& request);

struct VerifyRequest {
  std::string manifest;  // a file path or an https address
  std::filesystem::path public_key;
  std::vector<std::string> required_platforms;  // each must be present
  std::optional<std::string> ca_file;           // extra authority for https
};

struct VerifyReport {
  std::vector<std::string> checked;   // one line per verified installer
  std::vector<std::string> problems;  // empty when the release may be published
};

// Never throws for a broken release: every problem is listed.
VerifyReport verify_release(const VerifyRequest& request);

}  // namespace sagewell::release
