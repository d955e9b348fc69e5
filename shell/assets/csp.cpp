/*
 * Holds a content security policy as an ordered list of directives, each with its own source list,
 * and turns it back into text. Callers build it, add sources, then call text(). The nonce and hash
 * helpers use libsodium, which each of them initialises first; only the hash comes back as a
 * quoted source expression, the nonce being bare base64.
 */
#include "assets/csp.h"

#include <sodium.h>

#include <algorithm>
#include <array>
#include <stdexcept>

namespace sagewell::assets {
namespace {

std::vector<std::string> split_blanks(std::string_view text) {
  std::vector<std::string> words;
  std::size_t start = 0;
  while (start < text.size()) {
    // Without a further blank, find gives npos; min turns that into the end of the text, and the
    // last word is still taken.
    const auto end = std::min(text.find(' ', start), text.size());
    if (end > start) words.emplace_back(text.substr(start, end - start));
    start = end + 1;
  }
  return words;
}

std::string to_base64(const unsigned char* bytes, std::size_t size) {
  // The encoded length counts the terminating NUL: 16 bytes need 25 characters, of which 24
  // remain.
  std::string out(sodium_base64_ENCODED_LEN(size, sodium_base64_VARIANT_ORIGINAL), '\0');
  sodium_bin2base64(out.data(), out.size(), bytes, size, sodium_base64_VARIANT_ORIGINAL);
  out.resize(out.size() - 1);  // terminating NUL
  return out;
}

void ensure_sodium() {
  // A repeated sodium_init returns 1, so only negative results are failures.
  if (sodium_init() < 0) throw std::runtime_error("libsodium failed to initialise");
}

}  // namespace

ContentSecurityPolicy::ContentSecurityPolicy(std::span<const CspDirectiveText> directives) {
  for (const auto& directive : directives) {
    directives_.push_back({std::string(directive.name), split_blanks(directive.sources)});
  }
}

void ContentSecurityPolicy::add_source(std::string_view directive, std::string_view source) {
  const auto find = [&](std::string_view name) {
    return std::find_if(directives_.begin(), directives_.end(),
                        [&](const Directive& d) { return d.name == name; });
  };
  auto it = find(directive);
  if (it == directives_.end()) {
    const auto fallback = find("default-src");
    // The fallback's sources are copied into the new element before push_back can reallocate and
    // invalidate the iterator.
    directives_.push_back({std::string(directive), fallback == directives_.end()
                                                       ? std::vector<std::string>{}
                                                       : fallback->sources});
    // push_back may have moved the elements, so the iterator is taken anew.
    it = std::prev(directives_.end());
  }
  if (std::find(it->sources.begin(), it->sources.end(), source) == it->sources.end()) {
    it->sources.emplace_back(source);
  }
}

std::string ContentSecurityPolicy::text() const {
  std::string out;
  for (const auto& directive : directives_) {
    if (!out.empty()) out += "; ";
    out += directive.name;
    for (const auto& source : directive.sources) out += " " + source;
  }
  return out;
}

std::string make_nonce() {
  ensure_sodium();
  std::array<unsigned char, 16> bytes{};
  randombytes_buf(bytes.data(), bytes.size());
  return to_base64(bytes.data(), bytes.size());
}

std::string sha256_source(std::string_view script) {
  ensure_sodium();
  std::array<unsigned char, crypto_hash_sha256_BYTES> digest{};
  crypto_hash_sha256(digest.data(), reinterpret_cast<const unsigned char*>(script.data()),
                     script.size());
  return "'sha256-" + to_base64(digest.data(), digest.size()) + "'";
}

}  // namespace sagewell::assets
