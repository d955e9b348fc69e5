// Content security policy text and the per-document additions: the nonce of
// the inline style element and the hashes of scripts the shell injects.
#pragma once

#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace sagewell::assets {

struct CspDirectiveText {
  std::string_view name;
  std::string_view sources;  // blank-separated
};

class ContentSecurityPolicy {
 public:
  explicit ContentSecurityPolicy(std::span<const CspDirectiveText> directives);

  // Appends `source` to `directive`. A directive the policy lacks starts from
  // the sources of default-src, so adding to it never loosens or tightens
  // anything else that fell back to default-src.
  void add_source(std::string_view directive, std::string_view source);

  // "name source source; name source" in the original directive order.
  std::string text() const;

 private:
  struct Directive {
    std::string name;
    std::vector<std::string> sources;
  };
  std::vector<Directive> directives_;
};

// 16 random bytes, base64: a fresh value for each served document.
std::string make_nonce();

// "'sha256-<base64>'" of the exact script text.
std::string sha256_source(std::string_view script);

}  // namespace sagewell::assets
