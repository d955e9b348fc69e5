#include "updater/packaging.h"

#include <stdexcept>

namespace sagewell::updater {

// Volatile, so the compiler reads the stamped bytes at run time instead of
// folding the initial text into the code.
extern "C" {
volatile char sagewell_packaging_mark[kPackagingMarkSize] = "SAGEWELL-PACKAGING-KIND:none";
}

std::string packaging_kind() {
  std::string kind;
  for (std::size_t i = kPackagingMarkPrefix.size(); i < kPackagingMarkSize; ++i) {
    const char c = sagewell_packaging_mark[i];
    if (c == '\0') break;
    kind += c;
  }
  return kind;
}

std::optional<std::string> not_installable_reason(std::string_view kind) {
  if (kind == kPackagingUser) return std::nullopt;
  if (kind == kPackagingDeb) {
    return "This installation is updated by the system package manager, not by the app itself.";
  }
  return "This copy was not installed by the Sagewell Client installer, so it cannot update "
         "itself.";
}

namespace {

// The mark itself: the prefix, lower-case letters, then NUL up to its full
// size. The prefix alone also appears in the program's constant texts.
bool is_mark_at(const std::string& image, std::size_t at) {
  if (at + kPackagingMarkSize > image.size()) return false;
  std::size_t i = at + kPackagingMarkPrefix.size();
  while (i < at + kPackagingMarkSize && image[i] >= 'a' && image[i] <= 'z') ++i;
  if (i == at + kPackagingMarkPrefix.size()) return false;
  for (; i < at + kPackagingMarkSize; ++i) {
    if (image[i] != '\0') return false;
  }
  return true;
}

}  // namespace

void stamp_packaging_kind(std::string& image, std::string_view kind) {
  if (kind != kPackagingUser && kind != kPackagingDeb && kind != kPackagingNone) {
    throw std::runtime_error("unknown packaging kind: " + std::string(kind));
  }
  std::size_t found = std::string::npos;
  for (auto at = image.find(kPackagingMarkPrefix); at != std::string::npos;
       at = image.find(kPackagingMarkPrefix, at + 1)) {
    if (!is_mark_at(image, at)) continue;
    if (found != std::string::npos) {
      throw std::runtime_error("the packaging mark appears more than once");
    }
    found = at;
  }
  if (found == std::string::npos) throw std::runtime_error("the packaging mark is missing");
  const std::size_t start = found + kPackagingMarkPrefix.size();
  for (std::size_t i = start; i < found + kPackagingMarkSize; ++i) image[i] = '\0';
  image.replace(start, kind.size(), kind);
}

}  // namespace sagewell::updater
