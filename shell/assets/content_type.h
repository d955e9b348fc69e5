#pragma once

#include <string_view>

namespace sagewell::assets {

// MIME type from the file extension of `path` (case-insensitive);
// "application/octet-stream" for unknown or missing extensions.
std::string_view content_type_for(std::string_view path);

bool is_html(std::string_view content_type);

}  // namespace sagewell::assets
