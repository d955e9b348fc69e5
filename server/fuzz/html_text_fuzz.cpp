// Page text extraction over any bytes: the text is never longer than the page it came from.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "sources/text_extract.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string html(reinterpret_cast<const char*>(data), size);
  if (sagewell::sources::html_to_text(html).size() > size) std::abort();
  return 0;
}
