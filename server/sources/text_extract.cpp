/*
 * Turns HTML into plain text by a chain of regex replacements, entity decoding and one folding
 * pass; each step works on the result of the one before, so their order matters.
 */
#include "sources/text_extract.h"

#include <array>
#include <cctype>
#include <regex>
#include <utility>

namespace sagewell::sources {

std::string html_to_text(const std::string& html) {
  static const std::regex hidden(R"(<(script|style|head|noscript)\b[^>]*>[\s\S]*?</\1\s*>)",
                                 std::regex::icase);
  static const std::regex comments(R"(<!--[\s\S]*?-->)");
  static const std::regex breaks(R"(<(br|/p|/div|/h[1-6]|/li|/tr)\b[^>]*>)", std::regex::icase);
  static const std::regex tags(R"(<[^>]*>)");
  std::string text = std::regex_replace(html, comments, " ");
  text = std::regex_replace(text, hidden, " ");
  // Must run before the general tag pattern, which would turn these line-ending tags into spaces.
  text = std::regex_replace(text, breaks, "\n");
  text = std::regex_replace(text, tags, " ");
  // "&amp;" comes last so that "&amp;lt;" ends as "&lt;" and is not decoded a second time.
  static const std::array<std::pair<const char*, const char*>, 6> entities = {{
      {"&nbsp;", " "}, {"&lt;", "<"}, {"&gt;", ">"}, {"&quot;", "\""}, {"&#39;", "'"}, {"&amp;", "&"},
  }};
  for (const auto& [entity, plain] : entities) {
    for (auto at = text.find(entity); at != std::string::npos; at = text.find(entity, at + 1)) {
      text.replace(at, std::char_traits<char>::length(entity), plain);
    }
  }
  // Fold blanks within lines and blank lines into one.
  std::string out;
  bool space = false;
  int newlines = 0;
  for (char c : text) {
    if (c == '\n') {
      space = false;
      // Two newlines in a row leave at most one blank line, and none are kept before the first
      // text.
      if (++newlines <= 2 && !out.empty()) out += '\n';
      continue;
    }
    if (std::isspace(static_cast<unsigned char>(c))) {
      space = true;
      continue;
    }
    // A pending space is written only when more text follows on the same line, so blanks at line
    // starts and ends vanish.
    if (space && !out.empty() && out.back() != '\n') out += ' ';
    space = false;
    newlines = 0;
    out += c;
  }
  while (!out.empty() && std::isspace(static_cast<unsigned char>(out.back()))) out.pop_back();
  return out;
}

}  // namespace sagewell::sources
