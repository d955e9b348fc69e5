/*
 * Creates the run key and compares keys, using libsodium for both.
 */
#include "bridge/run_key.h"

#include <sodium.h>

#include <array>
#include <stdexcept>

namespace sagewell::bridge {

std::string make_run_key() {
  // sodium_init returns 1 when the library is already initialised, so only a negative result is a
  // failure.
  if (sodium_init() < 0) throw std::runtime_error("libsodium failed to initialise");
  std::array<unsigned char, 32> bytes{};
  randombytes_buf(bytes.data(), bytes.size());
  // sodium_bin2hex also writes a terminating zero, so the buffer has 65 characters for 32 bytes;
  // pop_back then leaves the 64 digits.
  std::string hex(bytes.size() * 2 + 1, '\0');
  sodium_bin2hex(hex.data(), hex.size(), bytes.data(), bytes.size());
  hex.pop_back();
  return hex;
}

bool run_key_matches(std::string_view expected, std::string_view given) {
  // sodium_memcmp compares one common length, so sizes must agree first. An empty expected key
  // matches nothing, not even an empty given one.
  if (expected.empty() || expected.size() != given.size()) return false;
  return sodium_memcmp(expected.data(), given.data(), expected.size()) == 0;
}

}  // namespace sagewell::bridge
