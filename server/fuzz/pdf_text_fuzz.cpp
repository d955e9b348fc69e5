// PDF text extraction over any bytes, with small budgets: either text within the limits or an
// error in words, never both, never a fault.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "sources/document_text.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const sagewell::sources::DocumentLimits limits{.max_pages = 8, .max_text_bytes = 64 * 1024, .max_milliseconds = 2000};
  const auto read = sagewell::sources::pdf_text(std::string_view(reinterpret_cast<const char*>(data), size), limits);
  if (read.ok && !read.error.empty()) std::abort();
  if (!read.ok && read.error.empty()) std::abort();
  if (read.text.size() > limits.max_text_bytes || read.pages > limits.max_pages) std::abort();
  return 0;
}
