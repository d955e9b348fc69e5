// Web source addresses as an operator or a redirect may give them: the parser either refuses or
// yields parts taken from the text, with a port in range, and the address it rebuilds parses to
// the same parts.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "sources/web_fetch.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  sagewell::sources::ParsedUrl url;
  if (!sagewell::sources::parse_url(text, url)) return 0;
  if (url.port <= 0 || url.port > 65535 || url.host.empty() || url.target.empty()) std::abort();
  if (url.scheme != "http" && url.scheme != "https") std::abort();
  for (char c : url.host) {
    if (static_cast<unsigned char>(c) <= 0x20 || c == '@' || c == '/') std::abort();
  }
  sagewell::sources::ParsedUrl again;
  if (!sagewell::sources::parse_url(sagewell::sources::url_text(url), again)) std::abort();
  if (again.host != url.host || again.port != url.port || again.target != url.target) std::abort();
  return 0;
}
