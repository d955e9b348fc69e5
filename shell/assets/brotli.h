#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace sagewell::assets {

// Decodes a complete brotli stream whose decoded size is known; nullopt when the
// stream is corrupt or decodes to a different size.
std::optional<std::string> brotli_decompress(std::string_view compressed, std::size_t size);

}  // namespace sagewell::assets
