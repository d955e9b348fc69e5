// Word files over any bytes: archives go through the .docx reader with a small uncompressed
// limit (so zip bombs stop there); other inputs go straight to the document XML reader. The
// text never exceeds its limit, and the XML reader never yields more text than it was given
// (entities only shrink or keep the size, a character reference gives at most four bytes).
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "sources/document_text.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  if (input.substr(0, 2) == "PK") {
    const sagewell::sources::DocumentLimits limits{.max_text_bytes = 64 * 1024, .max_part_bytes = 1 << 20};
    const auto read = sagewell::sources::docx_text(input, limits);
    if (read.ok == !read.error.empty()) std::abort();
    if (read.text.size() > limits.max_text_bytes) std::abort();
    return 0;
  }
  bool truncated = false;
  const auto text = sagewell::sources::word_xml_text(input, 4096, &truncated);
  if (text.size() > 4096 || text.size() > size) std::abort();
  return 0;
}
