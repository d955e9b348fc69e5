/*
 * Checks a raw address and wraps it in a script for the page; a refused address just leaves the
 * settings object empty.
 */
#include "app/start_settings.h"

#include <nlohmann/json.hpp>

namespace sagewell::app {

std::optional<std::string> server_url_setting(const char* value) {
  if (value == nullptr) return std::nullopt;
  const std::string_view text(value);
  if (!text.starts_with("http://") && !text.starts_with("https://")) return std::nullopt;
  for (const char c : text) {
    // Where char is signed, bytes from 0x80 up would be negative and count as control characters
    // without this cast.
    const auto byte = static_cast<unsigned char>(c);
    if (byte <= 0x20 || byte == 0x7f) return std::nullopt;
  }
  return std::string(text);
}

std::string start_settings_script(const std::optional<std::string>& server_url) {
  nlohmann::json settings = nlohmann::json::object();
  if (server_url) settings["serverUrl"] = *server_url;
  return "Object.defineProperty(window, \"" + std::string(kStartSettingsGlobal) +
         "\", {value: Object.freeze(" +
         settings.dump(-1, ' ', /*ensure_ascii=*/true) +
         "), enumerable: false, configurable: false, writable: false});\n";
}

}  // namespace sagewell::app
