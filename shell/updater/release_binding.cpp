/*
 * Ties a signed installer to one release by way of the signature's trusted comment.
 * binding_comment writes the fields when a release is signed; check_binding later splits them
 * again with parse_binding and compares them with the offered version, platforms and download
 * address. It looks at text alone, so its answer means something only for a comment whose
 * signature has already been verified.
 */
#include "updater/release_binding.h"

#include <algorithm>

#include "updater/semver.h"

namespace sagewell::updater {
namespace {

// A tab inside a value would end its field early and let the rest pass as another field, such as a
// second "version:".
void check_value(std::string_view name, std::string_view value) {
  if (value.empty() || value.find_first_of("\t\r\n") != std::string_view::npos) {
    throw BindingError("the release " + std::string(name) + " must be one non-empty line");
  }
}

int hex_digit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Compares by semver precedence when both texts parse; otherwise the texts must be identical.
bool same_version(std::string_view signed_version, std::string_view offered) {
  const auto a = parse_semver(signed_version);
  const auto b = parse_semver(offered);
  if (a && b) return compare(*a, *b) == 0;
  return signed_version == offered;
}

}  // namespace

std::string binding_comment(const ReleaseBinding& binding, std::int64_t timestamp) {
  check_value("product", binding.product);
  check_value("version", binding.version);
  check_value("platform", binding.platform);
  check_value("file name", binding.file);
  return "timestamp:" + std::to_string(timestamp) + "\tfile:" + binding.file +
         "\tproduct:" + binding.product + "\tversion:" + binding.version +
         "\tplatform:" + binding.platform;
}

// Unknown names such as "timestamp" are ignored, and when a name repeats, the last value wins.
ReleaseBinding parse_binding(std::string_view trusted_comment) {
  ReleaseBinding out;
  while (!trusted_comment.empty()) {
    const auto tab = trusted_comment.find('\t');
    const std::string_view field = trusted_comment.substr(0, tab);
    trusted_comment = tab == std::string_view::npos ? std::string_view{}
                                                    : trusted_comment.substr(tab + 1);
    const auto colon = field.find(':');
    // A part without a colon, such as the bare "hashed" in minisign's own comments, is no field.
    if (colon == std::string_view::npos) continue;
    const std::string_view name = field.substr(0, colon);
    // Splits at the first colon, so a value may itself contain colons.
    const std::string value(field.substr(colon + 1));
    if (name == "product") out.product = value;
    if (name == "version") out.version = value;
    if (name == "platform") out.platform = value;
    if (name == "file") out.file = value;
  }
  return out;
}

std::string file_name_of_url(std::string_view url) {
  url = url.substr(0, url.find_first_of("?#"));
  const auto scheme = url.find("://");
  if (scheme != std::string_view::npos) {
    const auto path = url.find('/', scheme + 3);
    // An address with a host but no path has no file name; without this the host would be taken
    // for one.
    url = path == std::string_view::npos ? std::string_view{} : url.substr(path);
  }
  // With no slash, rfind gives npos and npos + 1 wraps to 0, so the whole text is the segment.
  const std::string_view segment = url.substr(url.rfind('/') + 1);
  std::string out;
  for (std::size_t i = 0; i < segment.size(); ++i) {
    // Decoding comes after the split, so "a%2Fb" becomes "a/b" and is not cut at the escaped
    // slash. An incomplete escape such as a final "%2" is kept as it stands.
    if (segment[i] == '%' && i + 2 < segment.size() && hex_digit(segment[i + 1]) >= 0 &&
        hex_digit(segment[i + 2]) >= 0) {
      out += static_cast<char>(hex_digit(segment[i + 1]) * 16 + hex_digit(segment[i + 2]));
      i += 2;
    } else {
      out += segment[i];
    }
  }
  return out;
}

// The checks run in the order product, version, platform, file, and the first mismatch is the one
// reported.
void check_binding(std::string_view trusted_comment, std::string_view version,
                   std::span<const std::string> platforms, std::string_view url) {
  const ReleaseBinding signed_for = parse_binding(trusted_comment);
  if (signed_for.product != kReleaseProduct) {
    throw BindingError(signed_for.product.empty()
                           ? "the signature names no product: it was not made for a release"
                           : "the signature is for another product: " + signed_for.product);
  }
  if (signed_for.version.empty() || !same_version(signed_for.version, version)) {
    throw BindingError("the signature is for version " +
                       (signed_for.version.empty() ? "(none)" : signed_for.version) +
                       ", not " + std::string(version));
  }
  // One match among the accepted platform keys is enough; an empty list refuses every signature.
  if (std::find(platforms.begin(), platforms.end(), signed_for.platform) == platforms.end()) {
    throw BindingError("the signature is for the platform " +
                       (signed_for.platform.empty() ? "(none)" : signed_for.platform) +
                       ", not this one");
  }
  const std::string file = file_name_of_url(url);
  // Exact, case-sensitive comparison with the decoded name: a file signed as "My App.exe" matches
  // an address ending in "My%20App.exe".
  if (signed_for.file != file) {
    throw BindingError("the signature is for the file " +
                       (signed_for.file.empty() ? "(none)" : signed_for.file) + ", not " + file);
  }
}

}  // namespace sagewell::updater
