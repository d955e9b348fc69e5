/*
 * Turns the text of a build's feature fields into a BuildFeatures and judges whether that build
 * may be published. Parsing is all or nothing: an unknown, repeated, missing or malformed field
 * gives null. release_refusals then works on the parsed values alone.
 */
#include "app/build_features.h"

#include <map>

namespace sagewell::app {
namespace {

std::optional<bool> on_off(const std::string& value) {
  if (value == "on") return true;
  if (value == "off") return false;
  return std::nullopt;
}

}  // namespace

std::optional<BuildFeatures> parse_build_features(std::string_view fields) {
  std::map<std::string, std::string> values;
  while (!fields.empty()) {
    const auto end = fields.find(';');
    const std::string_view field = fields.substr(0, end);
    // Moves past the semicolon, or to an empty view after the last field. One trailing semicolon
    // is therefore accepted, but an empty field in the middle fails below for lack of an equals
    // sign.
    fields = end == std::string_view::npos ? std::string_view{} : fields.substr(end + 1);
    const auto equals = field.find('=');
    if (equals == std::string_view::npos || equals == 0) return std::nullopt;
    if (!values.emplace(field.substr(0, equals), field.substr(equals + 1)).second) {
      return std::nullopt;  // a field given twice
    }
  }
  const auto automation = on_off(values["automation"]);
  const auto devtools = on_off(values["devtools"]);
  const auto updates = on_off(values["updates"]);
  // Looking up a missing name adds it with an empty value, so all five names exist when the size
  // is checked. A sixth entry can then only be an unknown field.
  if (values["version"].empty() || values["type"].empty() || !automation || !devtools ||
      !updates || values.size() != 5) {
    return std::nullopt;
  }
  return BuildFeatures{.version = values["version"],
                       .build_type = values["type"],
                       .automation = *automation,
                       .devtools = *devtools,
                       .updates = *updates};
}

// Gathers every reason instead of stopping at the first. The build type must match exactly, so
// RelWithDebInfo is refused as well.
std::vector<std::string> release_refusals(const BuildFeatures& features) {
  std::vector<std::string> out;
  if (features.automation) {
    out.push_back("it is a test build: WebDriver automation and the --test-* options are on");
  }
  if (features.devtools) out.push_back("it is a development build: the web inspector is on");
  if (features.build_type != "Release") {
    out.push_back("it is a " + features.build_type + " build, not an optimised Release build");
  }
  if (!features.updates) out.push_back("it has no update endpoint and key compiled in");
  return out;
}

}  // namespace sagewell::app
