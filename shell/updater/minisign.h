// Minisign keys and signatures (libsodium): reading the file formats, checking
// a signature (prehashed "ED" and legacy "Ed"), and signing with a secret key
// for the release tool.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>

namespace sagewell::updater::minisign {

class Error : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

using KeyId = std::array<std::uint8_t, 8>;

struct PublicKey {
  KeyId key_id{};
  std::array<std::uint8_t, 32> key{};
};

struct Signature {
  bool prehashed = true;  // "ED": signs the BLAKE2b-512 hash; "Ed": the file itself
  KeyId key_id{};
  std::array<std::uint8_t, 64> signature{};
  std::string trusted_comment;  // the text after "trusted comment: "
  std::array<std::uint8_t, 64> global_signature{};  // signs signature + trusted comment
};

struct SecretKey {
  KeyId key_id{};
  std::array<std::uint8_t, 64> key{};  // libsodium's secret key (seed + public key)
};

// A public key file (comment line and key line) or the key line alone.
PublicKey parse_public_key(std::string_view text);
// The configured form: the base64 encoding of a whole public key file.
PublicKey public_key_from_setting(std::string_view base64_file);
// Four lines: untrusted comment, signature, trusted comment, global signature.
Signature parse_signature(std::string_view file_text);
// Whether a secret key file needs a password. Throws Error for a file that is
// not a minisign secret key.
bool secret_key_is_encrypted(std::string_view file_text);

// A secret key file; `password` is needed only when the key is encrypted.
SecretKey parse_secret_key(std::string_view file_text, const std::optional<std::string>& password);

// Throws Error naming what failed: key id, file signature or trusted comment.
void verify(const PublicKey& key, const Signature& signature,
            std::span<const std::uint8_t> message);
// The form manifests carry: the base64 encoding of a whole signature file.
// Returns the verified signature, whose trusted comment may then be read.
Signature verify_base64(const PublicKey& key, std::string_view base64_signature_file,
                        std::span<const std::uint8_t> message);

// A prehashed signature file that `minisign -V` accepts.
std::string sign(const SecretKey& key, std::span<const std::uint8_t> message,
                 std::string_view trusted_comment);
PublicKey public_key_of(const SecretKey& key);
std::string public_key_file(const PublicKey& key);

// Upper-case hexadecimal as minisign prints key ids.
std::string key_id_text(const KeyId& id);

std::string base64_encode(std::span<const std::uint8_t> bytes);
std::string base64_encode(std::string_view text);
// Throws Error for anything that is not canonical base64 (padding required).
std::string base64_decode(std::string_view text);

}  // namespace sagewell::updater::minisign
