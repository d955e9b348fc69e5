/*
 * Hashes and verifies passwords through libsodium, which is initialised on first use. The cost
 * settings are stored inside the hash text, so verification needs nothing but that text and the
 * password.
 */
#include "auth/password.h"

#include <sodium.h>

#include <stdexcept>

namespace sagewell {
namespace {

void ensure_sodium() {
  static const bool ready = sodium_init() >= 0;
  if (!ready) throw std::runtime_error("libsodium failed to initialise");
}

}  // namespace

std::string hash_password(const std::string& password) {
  ensure_sodium();
  char out[crypto_pwhash_STRBYTES];
  if (crypto_pwhash_str_alg(out, password.data(), password.size(),
                            crypto_pwhash_OPSLIMIT_INTERACTIVE, crypto_pwhash_MEMLIMIT_INTERACTIVE,
                            crypto_pwhash_ALG_ARGON2ID13) != 0) {
    throw std::runtime_error("password hashing ran out of memory");
  }
  return out;
}

bool verify_password(const std::string& hash, const std::string& password) {
  ensure_sodium();
  // The library reads a NUL-terminated string of bounded size, so a longer text cannot be one of
  // its hashes.
  if (hash.size() >= crypto_pwhash_STRBYTES) return false;
  return crypto_pwhash_str_verify(hash.c_str(), password.data(), password.size()) == 0;
}

void burn_password_check(const std::string& password) {
  static const std::string decoy = hash_password("decoy password for unknown users");
  // The result is dropped; the call is made for the time it takes.
  verify_password(decoy, password);
}

}  // namespace sagewell
