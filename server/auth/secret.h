#pragma once
// The token signing secret: read from its file, or generated into it (owner-only) on first start.
#include <filesystem>
#include <string>

namespace sagewell {

// Returns the raw secret bytes. The file holds 64 hex digits; anything else is refused.
std::string load_or_create_secret(const std::filesystem::path& file);

}  // namespace sagewell
