#pragma once
// Owner-only files: the data folder, the database with its journal files, and the token secret
// are created with owner-only permissions, never widened afterwards.
#include <filesystem>

namespace sagewell {

// Creates the folder (and its parents) when missing and makes it owner-only (0700).
void ensure_private_directory(const std::filesystem::path& dir);
// Creates an empty file with mode 0600 when missing; an existing one is narrowed to 0600.
void ensure_private_file(const std::filesystem::path& file);
// True when the group or other users may read or write the file.
bool open_to_others(const std::filesystem::path& file);

}  // namespace sagewell
