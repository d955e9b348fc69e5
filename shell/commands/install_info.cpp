/*
 * Gathers what is known about the running copy into an InstallInfo and turns that into JSON.
 * make_install_info derives the folder from the executable's path and passes both through
 * to_display_text, because paths may hold bytes that are not UTF-8 and the JSON library refuses to
 * write such text. to_json then writes each absent optional as null, so every key is present in
 * the answer.
 */
#include "commands/install_info.h"

namespace sagewell::commands {
namespace {

// The UTF-8 encoding of U+FFFD, the replacement character.
constexpr std::string_view kReplacement = "\xEF\xBF\xBD";

nlohmann::ordered_json text_or_null(const std::optional<std::string>& text) {
  return text ? nlohmann::ordered_json(*text) : nlohmann::ordered_json(nullptr);
}

// Length of the well-formed UTF-8 sequence at `at`, 0 when ill-formed.
std::size_t utf8_sequence_length(std::string_view bytes, std::size_t at) {
  const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(bytes[i]); };
  const unsigned char lead = byte(at);
  if (lead < 0x80) return 1;
  std::size_t length = 0;
  unsigned char low = 0x80, high = 0xBF;  // allowed range of the second byte
  // Two-byte sequences start at C2 because C0 and C1 could only begin overlong forms of ASCII
  // characters.
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    // After E0, a second byte below A0 would be an overlong form of a character that fits in two
    // bytes.
    if (lead == 0xE0) low = 0xA0;
    if (lead == 0xED) high = 0x9F;  // no surrogates
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    // After F0, a second byte below 90 would be overlong; after F4, one above 8F would lie beyond
    // U+10FFFF, the last code point.
    if (lead == 0xF0) low = 0x90;
    if (lead == 0xF4) high = 0x8F;
  } else {
    return 0;
  }
  // This check must come before the following bytes are read: E2 82 at the end of the text needs
  // three bytes, has two, and is ill-formed.
  if (at + length > bytes.size()) return 0;
  if (byte(at + 1) < low || byte(at + 1) > high) return 0;
  for (std::size_t i = 2; i < length; ++i) {
    if (byte(at + i) < 0x80 || byte(at + i) > 0xBF) return 0;
  }
  return length;
}

}  // namespace

std::string to_display_text(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size());
  for (std::size_t i = 0; i < bytes.size();) {
    const std::size_t length = utf8_sequence_length(bytes, i);
    if (length == 0) {
      out += kReplacement;
      // Only one byte is skipped, so the next one is examined as a possible start of its own. A
      // cut-off E2 82 therefore gives two replacement characters, and a valid character right
      // after a bad byte is kept.
      ++i;
    } else {
      out.append(bytes.substr(i, length));
      i += length;
    }
  }
  return out;
}

InstallInfo make_install_info(std::string_view version,
                              const std::optional<std::filesystem::path>& executable,
                              const std::optional<std::string>& not_installable) {
  InstallInfo info;
  info.running_version = std::string(version);
  if (executable && !executable->empty()) {
    info.executable_path = to_display_text(executable->native());
    const auto parent = executable->parent_path();
    // The parent of "app" is empty and the parent of "/" is "/" itself; neither names a containing
    // folder, so bundle_path stays unset. "/app" does give "/".
    if (!parent.empty() && parent != *executable) {
      info.bundle_path = to_display_text(parent.native());
    }
  }
  info.bundle_version = info.running_version;
  // What counts is whether a reason is present, not its text: even an empty reason marks the copy
  // as not installable.
  info.installable_bundle = !not_installable;
  info.detail = not_installable;
  info.bundle_version_matches_running =
      info.bundle_version && *info.bundle_version == info.running_version;
  return info;
}

nlohmann::ordered_json to_json(const InstallInfo& info) {
  // ordered_json keeps insertion order, so the order of these assignments is the order of the keys
  // in the output.
  nlohmann::ordered_json json;
  json["runningVersion"] = info.running_version;
  json["executablePath"] = text_or_null(info.executable_path);
  json["bundlePath"] = text_or_null(info.bundle_path);
  json["bundleVersion"] = text_or_null(info.bundle_version);
  json["installableBundle"] = info.installable_bundle;
  json["bundleVersionMatchesRunning"] = info.bundle_version_matches_running;
  json["detail"] = text_or_null(info.detail);
  return json;
}

}  // namespace sagewell::commands
