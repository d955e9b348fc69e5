// What a release signature vouches for beyond the installer's bytes. The
// signature's trusted comment names the product, version, platform key and file
// name of the installer, so a signed installer cannot be offered again under
// another version, for another platform or under another file name: the
// manifest itself is not signed.
#pragma once

#include <cstdint>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>

namespace sagewell::updater {

inline constexpr std::string_view kReleaseProduct = "sagewell-client";

struct ReleaseBinding {
  std::string product;
  std::string version;
  std::string platform;
  std::string file;
};

class BindingError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// "timestamp:T<TAB>file:F<TAB>product:P<TAB>version:V<TAB>platform:K", the
// tab-separated "name:value" form of minisign's own trusted comments. Throws
// BindingError for a value that is empty or holds a tab or line break.
std::string binding_comment(const ReleaseBinding& binding, std::int64_t timestamp);

// The fields named in a trusted comment; those it lacks stay empty.
ReleaseBinding parse_binding(std::string_view trusted_comment);

// The last path segment of an address, without query or fragment, with
// percent escapes decoded.
std::string file_name_of_url(std::string_view url);

// Throws BindingError naming what differs when the comment does not name this
// product, the version `version`, one of `platforms` and the file of `url`.
void check_binding(std::string_view trusted_comment, std::string_view version,
                   std::span<const std::string> platforms, std::string_view url);

}  // namespace sagewell::updater
