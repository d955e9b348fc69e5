// The packaging kind this copy of the program carries: a mark in the
// executable that the packaging step stamps into the copy it packs ("user" for
// the per-user installer, "deb" for the Debian package). A copy run from the
// build folder carries "none".
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace sagewell::updater {

inline constexpr std::string_view kPackagingMarkPrefix = "SAGEWELL-PACKAGING-KIND:";
inline constexpr std::size_t kPackagingMarkSize = 64;  // prefix, kind, NUL padding

inline constexpr std::string_view kPackagingUser = "user";
inline constexpr std::string_view kPackagingDeb = "deb";
inline constexpr std::string_view kPackagingNone = "none";

std::string packaging_kind();

// Only the per-user installation replaces itself; the reason otherwise.
std::optional<std::string> not_installable_reason(std::string_view kind);

// Writes `kind` into the mark of an executable image held in `image`. Throws
// std::runtime_error when the mark is missing, not unique, or the kind does
// not fit or is not one of the known kinds.
void stamp_packaging_kind(std::string& image, std::string_view kind);

}  // namespace sagewell::updater
