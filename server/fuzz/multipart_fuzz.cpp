// Multipart bodies fed in pieces of the sizes the input asks for: the first line is the content
// type, then each byte before a body piece gives that piece's length. Whatever the split, the
// parser must not read out of bounds, and a body it accepted yields no more bytes than it had.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "http/multipart.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view input(reinterpret_cast<const char*>(data), size);
  const auto line_end = input.find('\n');
  if (line_end == std::string_view::npos) return 0;
  const auto boundary = sagewell::multipart_boundary(input.substr(0, line_end));
  if (!boundary) return 0;
  input.remove_prefix(line_end + 1);

  sagewell::MultipartParser parser(*boundary);
  std::size_t body_bytes = 0;
  std::size_t data_bytes = 0;
  const auto on_part = [](const sagewell::UploadPart&) { return true; };
  const auto on_data = [&](std::string_view bytes) {
    data_bytes += bytes.size();
    return true;
  };
  while (!input.empty()) {
    const std::size_t length = static_cast<unsigned char>(input.front()) + 1;
    input.remove_prefix(1);
    const auto piece = input.substr(0, length);
    input.remove_prefix(piece.size());
    body_bytes += piece.size();
    if (!parser.feed(piece, on_part, on_data)) return 0;
  }
  if (data_bytes > body_bytes) std::abort();
  return 0;
}
