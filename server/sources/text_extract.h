#pragma once
// Plain text from the formats saved data and web pages arrive in.
#include <string>

namespace sagewell::sources {

// The readable text of an HTML page: scripts, styles and tags removed, the common entities
// decoded, runs of blank space folded.
std::string html_to_text(const std::string& html);

}  // namespace sagewell::sources
