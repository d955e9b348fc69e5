// Request targets as a client may send them: decoding never reads past the text, and a decoded
// path or parameter is never longer than what it came from.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "http/request_target.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const auto target = sagewell::parse_target(text);
  if (target.path.size() > size) std::abort();
  for (const auto& [name, value] : target.query) {
    if (name.size() + value.size() > size) std::abort();
  }
  if (sagewell::percent_decode(text, true).size() > size) std::abort();
  return 0;
}
