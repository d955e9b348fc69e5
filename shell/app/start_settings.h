#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace sagewell::app {

// Start-up settings the shell hands to the interface: the address of the
// analysis server the program was started for (SAGEWELL_SERVER_URL). The
// interface takes it as its default server; an address the user chose on the
// login screen and stored still wins, and this setting never overwrites it.
inline constexpr std::string_view kServerUrlVariable = "SAGEWELL_SERVER_URL";
inline constexpr std::string_view kStartSettingsGlobal = "__SAGEWELL_START__";

// The address when it is an http:// or https:// URL without blanks or control
// characters; anything else is ignored (the interface's own default applies).
std::optional<std::string> server_url_setting(const char* value);

// A script defining window.__SAGEWELL_START__ (frozen, not writable) with the
// settings that are present. The values are JSON-encoded, never pasted as code.
std::string start_settings_script(const std::optional<std::string>& server_url);

}  // namespace sagewell::app
