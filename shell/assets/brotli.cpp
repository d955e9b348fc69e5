#include "assets/brotli.h"

#include <brotli/decode.h>

namespace sagewell::assets {

std::optional<std::string> brotli_decompress(std::string_view compressed, std::size_t size) {
  // One spare byte tells a stream that decodes to more than `size` from an exact fit.
  std::string out(size + 1, '\0');
  std::size_t decoded = out.size();
  const auto result = BrotliDecoderDecompress(
      compressed.size(), reinterpret_cast<const uint8_t*>(compressed.data()), &decoded,
      reinterpret_cast<uint8_t*>(out.data()));
  if (result != BROTLI_DECODER_RESULT_SUCCESS || decoded != size) return std::nullopt;
  out.resize(decoded);
  return out;
}

}  // namespace sagewell::assets
