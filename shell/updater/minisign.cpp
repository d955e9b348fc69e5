/*
 * Reads, checks and writes minisign keys and signatures, with libsodium doing the cryptography.
 * The parse functions cut a text into lines, decode the base64, test its length and algorithm
 * mark, and then copy fixed byte ranges into the key or signature types. verify takes those parsed
 * values and returns normally only if the key id, the file signature and the comment signature all
 * match. sign and public_key_file go the other way and produce texts in the layout the parsers
 * expect.
 */
#include "updater/minisign.h"

#include <sodium.h>

#include <algorithm>
#include <cstring>
#include <vector>

namespace sagewell::updater::minisign {
namespace {

constexpr std::string_view kUntrustedPrefix = "untrusted comment:";
constexpr std::string_view kTrustedPrefix = "trusted comment: ";
constexpr std::size_t kSecretKeyBytes = 158;

void ensure_sodium() {
  if (sodium_init() < 0) throw Error("libsodium could not be initialised");
}

std::string_view trim_line_end(std::string_view line) {
  while (!line.empty() && (line.back() == '\r' || line.back() == ' ' || line.back() == '\t')) {
    line.remove_suffix(1);
  }
  return line;
}

// The results are views into `text`, which has to outlive them. A final newline adds no empty
// line: "a\n" gives one line, "a\n\nb" gives three.
std::vector<std::string_view> lines_of(std::string_view text) {
  std::vector<std::string_view> lines;
  std::size_t start = 0;
  while (start < text.size()) {
    auto end = text.find('\n', start);
    if (end == std::string_view::npos) end = text.size();
    lines.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  return lines;
}

// The array's size decides how much is copied, with no bounds check here, so callers test the
// length of `bytes` first.
template <std::size_t N>
void copy_into(std::array<std::uint8_t, N>& out, std::string_view bytes, std::size_t at) {
  std::memcpy(out.data(), bytes.data() + at, N);
}

std::span<const std::uint8_t> as_bytes(std::string_view text) {
  return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

}  // namespace

std::string base64_encode(std::span<const std::uint8_t> bytes) {
  // The computed length includes the terminating zero, which the resize below cuts off again: one
  // byte needs 5 characters here and leaves 4.
  std::string out(sodium_base64_encoded_len(bytes.size(), sodium_base64_VARIANT_ORIGINAL), '\0');
  sodium_bin2base64(out.data(), out.size(), bytes.data(), bytes.size(),
                    sodium_base64_VARIANT_ORIGINAL);
  out.resize(std::strlen(out.c_str()));
  return out;
}

std::string base64_encode(std::string_view text) { return base64_encode(as_bytes(text)); }

std::string base64_decode(std::string_view text) {
  ensure_sodium();
  std::string out(text.size() / 4 * 3 + 3, '\0');
  std::size_t length = 0;
  const char* end = nullptr;
  // No characters are skipped, and `end` must reach the end of the text. Given an end pointer,
  // sodium can stop at a foreign character without reporting an error, so the second test is what
  // refuses trailing text.
  if (sodium_base642bin(reinterpret_cast<unsigned char*>(out.data()), out.size(), text.data(),
                        text.size(), nullptr, &length, &end,
                        sodium_base64_VARIANT_ORIGINAL) != 0 ||
      end != text.data() + text.size()) {
    throw Error("not valid base64");
  }
  out.resize(length);
  return out;
}

// Starts from the last byte and writes two hex digits for each. The bytes 01 02 followed by zeros
// come out as "201"; an id of zeros gives "0".
std::string key_id_text(const KeyId& id) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string text;
  for (auto it = id.rbegin(); it != id.rend(); ++it) {  // little-endian number
    text += kHex[*it >> 4];
    text += kHex[*it & 0xF];
  }
  // Written without leading zeros, as minisign itself prints key ids.
  const auto first = text.find_first_not_of('0');
  return first == std::string::npos ? "0" : text.substr(first);
}

PublicKey parse_public_key(std::string_view text) {
  std::string_view key_line;
  for (const auto line : lines_of(text)) {
    const auto trimmed = trim_line_end(line);
    if (trimmed.empty() || trimmed.starts_with(kUntrustedPrefix)) continue;
    if (!key_line.empty()) throw Error("public key: more than one key line");
    key_line = trimmed;
  }
  if (key_line.empty()) throw Error("public key: no key line");
  std::string bytes;
  try {
    bytes = base64_decode(key_line);
  } catch (const Error&) {
    throw Error("public key: the key line is not valid base64");
  }
  // 42 bytes are 2 for the algorithm, 8 for the key id and 32 for the key, which gives the offsets
  // 2 and 10 below.
  if (bytes.size() != 42 || bytes.compare(0, 2, "Ed") != 0) {
    throw Error("public key: not a minisign Ed25519 public key");
  }
  PublicKey key;
  copy_into(key.key_id, bytes, 2);
  copy_into(key.key, bytes, 10);
  return key;
}

// The setting is the whole key file in base64, so parse_public_key decodes the key line inside a
// second time.
PublicKey public_key_from_setting(std::string_view base64_file) {
  std::string file;
  try {
    file = base64_decode(base64_file);
  } catch (const Error&) {
    throw Error("public key setting: not valid base64");
  }
  return parse_public_key(file);
}

Signature parse_signature(std::string_view file_text) {
  std::vector<std::string_view> lines;
  // Blank lines are kept at this point since position gives each line its meaning; those at the
  // end are dropped next.
  for (const auto line : lines_of(file_text)) lines.push_back(trim_line_end(line));
  while (!lines.empty() && lines.back().empty()) lines.pop_back();
  if (lines.size() != 4) throw Error("signature: expected four lines");
  if (!lines[0].starts_with(kUntrustedPrefix)) {
    throw Error("signature: the first line is not an untrusted comment");
  }
  if (!lines[2].starts_with(kTrustedPrefix)) {
    throw Error("signature: the third line is not a trusted comment");
  }
  std::string bytes;
  std::string global;
  try {
    bytes = base64_decode(lines[1]);
    global = base64_decode(lines[3]);
  } catch (const Error&) {
    throw Error("signature: not valid base64");
  }
  // 2 bytes of algorithm, 8 of key id and 64 of signature.
  if (bytes.size() != 74) throw Error("signature: wrong length");
  Signature signature;
  // The marks differ only in case: "ED" means the BLAKE2b hash of the file was signed, "Ed" the
  // file itself.
  if (bytes.compare(0, 2, "ED") == 0) {
    signature.prehashed = true;
  } else if (bytes.compare(0, 2, "Ed") == 0) {
    signature.prehashed = false;
  } else {
    throw Error("signature: unknown algorithm");
  }
  if (global.size() != 64) throw Error("signature: wrong global signature length");
  copy_into(signature.key_id, bytes, 2);
  copy_into(signature.signature, bytes, 10);
  signature.trusted_comment = std::string(lines[2].substr(kTrustedPrefix.size()));
  copy_into(signature.global_signature, global, 0);
  return signature;
}

namespace {

// The decoded key line of a secret key file, checked for the Ed25519 and
// BLAKE2b algorithms and a known key derivation.
std::string secret_key_bytes(std::string_view file_text) {
  std::string_view key_line;
  for (const auto line : lines_of(file_text)) {
    const auto trimmed = trim_line_end(line);
    if (trimmed.empty() || trimmed.starts_with(kUntrustedPrefix)) continue;
    // The first key line is taken and the rest ignored, unlike parse_public_key, which refuses a
    // second one.
    key_line = trimmed;
    break;
  }
  std::string bytes;
  try {
    bytes = base64_decode(key_line);
  } catch (const Error&) {
    throw Error("secret key: not valid base64");
  }
  // The length test has to come first, as the fixed offsets here and in parse_secret_key rely on
  // it. A file without a key line decodes to nothing and fails here.
  if (bytes.size() != kSecretKeyBytes || bytes.compare(0, 2, "Ed") != 0 ||
      bytes.compare(4, 2, "B2") != 0) {
    throw Error("secret key: not a minisign Ed25519 secret key");
  }
  // The explicit length of 2 is needed because a plain C string would end at the first zero byte.
  if (bytes.compare(2, 2, "Sc") != 0 && bytes.compare(2, 2, std::string_view("\0\0", 2)) != 0) {
    throw Error("secret key: unknown key derivation");
  }
  return bytes;
}

}  // namespace

// A malformed key throws instead of giving false, because the key line is checked first.
bool secret_key_is_encrypted(std::string_view file_text) {
  // The comment line says "encrypted" even for a key made without a password:
  // the key derivation field tells.
  return secret_key_bytes(file_text).compare(2, 2, "Sc") == 0;
}

// A password given for an unencrypted key is ignored. The order matters: decrypt, copy the parts
// out, then compare the checksum, which is also how a wrong password shows.
SecretKey parse_secret_key(std::string_view file_text,
                           const std::optional<std::string>& password) {
  ensure_sodium();
  std::string bytes = secret_key_bytes(file_text);
  // sig alg 2, kdf alg 2, checksum alg 2, salt 32, opslimit 8, memlimit 8,
  // then key id 8, secret key 64, checksum 32 (encrypted together).
  constexpr std::size_t kEncrypted = 38 + 16;
  const bool encrypted = bytes.compare(2, 2, "Sc") == 0;
  if (encrypted) {
    if (!password) throw Error("secret key: a password is needed for this key");
    std::uint64_t ops = 0;
    std::uint64_t mem = 0;
    // Both limits are stored lowest byte first, so reading from byte 7 down to 0 rebuilds them:
    // bytes 00 01 and then zeros give 256.
    for (int i = 7; i >= 0; --i) {
      ops = ops << 8 | static_cast<std::uint8_t>(bytes[38 + i]);
      mem = mem << 8 | static_cast<std::uint8_t>(bytes[46 + i]);
    }
    std::array<unsigned char, 104> stream{};
    if (crypto_pwhash_scryptsalsa208sha256(
            stream.data(), stream.size(), password->data(), password->size(),
            reinterpret_cast<const unsigned char*>(bytes.data() + 6), ops,
            static_cast<std::size_t>(mem)) != 0) {
      throw Error("secret key: key derivation failed (out of memory?)");
    }
    // The encrypted part was made by XOR with this same stream, so a second XOR restores it.
    for (std::size_t i = 0; i < stream.size(); ++i) bytes[kEncrypted + i] ^= stream[i];
    sodium_memzero(stream.data(), stream.size());
  }
  SecretKey key;
  copy_into(key.key_id, bytes, kEncrypted);
  copy_into(key.key, bytes, kEncrypted + 8);
  std::array<std::uint8_t, 32> checksum{};
  copy_into(checksum, bytes, kEncrypted + 72);
  std::array<std::uint8_t, 32> expected{};
  crypto_generichash_state state;
  crypto_generichash_init(&state, nullptr, 0, expected.size());
  // Of the header, only the two algorithm bytes enter the checksum; the derivation settings and
  // salt do not.
  crypto_generichash_update(&state, reinterpret_cast<const unsigned char*>(bytes.data()), 2);
  crypto_generichash_update(&state, key.key_id.data(), key.key_id.size());
  crypto_generichash_update(&state, key.key.data(), key.key.size());
  crypto_generichash_final(&state, expected.data(), expected.size());
  // Wiped before the comparison below, so a mismatch that throws leaves this copy cleared too. It
  // cannot move up, as the checksum reads from `bytes`.
  sodium_memzero(bytes.data(), bytes.size());
  // Unencrypted keys written by minisign leave the checksum empty.
  const bool empty_checksum =
      !encrypted && std::all_of(checksum.begin(), checksum.end(), [](auto b) { return b == 0; });
  if (!empty_checksum && sodium_memcmp(checksum.data(), expected.data(), checksum.size()) != 0) {
    throw Error(encrypted ? "secret key: wrong password" : "secret key: checksum mismatch");
  }
  return key;
}

void verify(const PublicKey& key, const Signature& signature,
            std::span<const std::uint8_t> message) {
  ensure_sodium();
  // Compared first so that a different key gives a message with both ids. A matching id proves
  // nothing by itself; the signature checks follow.
  if (key.key_id != signature.key_id) {
    throw Error("signature was made with key " + key_id_text(signature.key_id) +
                ", not with the trusted key " + key_id_text(key.key_id));
  }
  int status = 0;
  if (signature.prehashed) {
    // The hash and its size must match what sign uses, or prehashed signatures stop verifying.
    std::array<std::uint8_t, crypto_generichash_BYTES_MAX> hash{};
    crypto_generichash(hash.data(), hash.size(), message.data(), message.size(), nullptr, 0);
    status = crypto_sign_verify_detached(signature.signature.data(), hash.data(), hash.size(),
                                         key.key.data());
  } else {
    status = crypto_sign_verify_detached(signature.signature.data(), message.data(),
                                         message.size(), key.key.data());
  }
  if (status != 0) throw Error("signature does not match the file");
  // The second signature covers the 64 signature bytes followed by the comment, which ties the
  // comment to this file's signature.
  std::string global(reinterpret_cast<const char*>(signature.signature.data()),
                     signature.signature.size());
  global += signature.trusted_comment;
  if (crypto_sign_verify_detached(signature.global_signature.data(),
                                  reinterpret_cast<const unsigned char*>(global.data()),
                                  global.size(), key.key.data()) != 0) {
    throw Error("trusted comment signature does not match");
  }
}

// The input is base64 of the whole signature file. The parsed signature is returned after verify
// has passed, so a caller never receives one that failed.
Signature verify_base64(const PublicKey& key, std::string_view base64_signature_file,
                        std::span<const std::uint8_t> message) {
  std::string file;
  try {
    file = base64_decode(base64_signature_file);
  } catch (const Error&) {
    throw Error("signature: not valid base64");
  }
  Signature signature = parse_signature(file);
  verify(key, signature, message);
  return signature;
}

std::string sign(const SecretKey& key, std::span<const std::uint8_t> message,
                 std::string_view trusted_comment) {
  ensure_sodium();
  // A line break would add lines to the four-line file that parse_signature expects.
  if (trusted_comment.find_first_of("\r\n") != std::string_view::npos) {
    throw Error("trusted comment must be one line");
  }
  std::array<std::uint8_t, crypto_generichash_BYTES_MAX> hash{};
  crypto_generichash(hash.data(), hash.size(), message.data(), message.size(), nullptr, 0);
  // Laid out as parse_signature reads it: mark, key id from byte 2, signature from byte 10. Only
  // the prehashed form is written.
  std::array<std::uint8_t, 74> line{'E', 'D'};
  std::copy(key.key_id.begin(), key.key_id.end(), line.begin() + 2);
  crypto_sign_detached(line.data() + 10, nullptr, hash.data(), hash.size(), key.key.data());
  std::string global(reinterpret_cast<const char*>(line.data() + 10), 64);
  global += trusted_comment;
  std::array<std::uint8_t, 64> global_signature{};
  crypto_sign_detached(global_signature.data(), nullptr,
                       reinterpret_cast<const unsigned char*>(global.data()), global.size(),
                       key.key.data());
  return "untrusted comment: signature from sagewell-release\n" + base64_encode(line) + "\n" +
         std::string(kTrustedPrefix) + std::string(trusted_comment) + "\n" +
         base64_encode(global_signature) + "\n";
}

PublicKey public_key_of(const SecretKey& key) {
  PublicKey out;
  out.key_id = key.key_id;
  // An Ed25519 secret key in libsodium's form is a 32-byte seed followed by the 32-byte public
  // key.
  std::copy(key.key.begin() + 32, key.key.end(), out.key.begin());
  return out;
}

std::string public_key_file(const PublicKey& key) {
  // The mark is "Ed" here although sign writes "ED": parse_public_key accepts no other mark for a
  // key.
  std::array<std::uint8_t, 42> bytes{'E', 'd'};
  std::copy(key.key_id.begin(), key.key_id.end(), bytes.begin() + 2);
  std::copy(key.key.begin(), key.key.end(), bytes.begin() + 10);
  return "untrusted comment: minisign public key " + key_id_text(key.key_id) + "\n" +
         base64_encode(bytes) + "\n";
}

}  // namespace sagewell::updater::minisign
