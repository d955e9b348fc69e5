#include "sources/text_extract.h"

#include <array>
#include <cctype>
#include <string_view>

namespace sagewell::sources {
namespace {

// One linear pass over the markup: an upload may be megabytes of HTML, so no backtracking
// pattern (and no recursion) may see it.

bool is_name_char(char c) { return std::isalnum(static_cast<unsigned char>(c)) != 0; }

std::string lower(std::string_view text) {
  std::string out(text);
  for (auto& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

bool starts_with_icase(std::string_view text, std::size_t at, std::string_view prefix) {
  if (text.size() - at < prefix.size()) return false;
  for (std::size_t i = 0; i < prefix.size(); ++i) {
    if (std::tolower(static_cast<unsigned char>(text[at + i])) != prefix[i]) return false;
  }
  return true;
}

// Where the closing tag `</name ...>` of a hidden element ends, or npos when it never closes.
std::size_t end_of_closing(std::string_view html, std::size_t from, const std::string& name) {
  for (auto at = html.find("</", from); at != std::string_view::npos; at = html.find("</", at + 2)) {
    const auto after = at + 2 + name.size();
    if (!starts_with_icase(html, at + 2, name) || (after < html.size() && is_name_char(html[after]))) {
      continue;
    }
    auto close = after;
    while (close < html.size() && std::isspace(static_cast<unsigned char>(html[close]))) ++close;
    if (close < html.size() && html[close] == '>') return close + 1;
  }
  return std::string_view::npos;
}

// Elements whose content is never text: their index, or -1.
int hidden_index(const std::string& name) {
  static constexpr std::array<std::string_view, 4> hidden = {"script", "style", "head", "noscript"};
  for (std::size_t i = 0; i < hidden.size(); ++i) {
    if (name == hidden[i]) return static_cast<int>(i);
  }
  return -1;
}

bool breaks_line(bool closing, const std::string& name) {
  if (!closing) return name == "br";
  return name == "p" || name == "div" || name == "li" || name == "tr" ||
         (name.size() == 2 && name[0] == 'h' && name[1] >= '1' && name[1] <= '6');
}

// Markup removed: comments and hidden elements become a blank, line-ending tags a line feed,
// other tags a blank; a '<' that opens no complete tag stays text. A search that found no end
// is not repeated, so hostile runs of unclosed openings stay linear.
std::string strip_markup(std::string_view html) {
  std::string text;
  text.reserve(html.size());
  bool comments_close = true, tags_close = true;
  std::array<bool, 4> hidden_closes = {true, true, true, true};
  std::size_t i = 0;
  while (i < html.size()) {
    if (html[i] != '<') {
      text += html[i++];
      continue;
    }
    if (comments_close && html.compare(i, 4, "<!--") == 0) {
      const auto end = html.find("-->", i + 4);
      if (end != std::string_view::npos) {
        text += ' ';
        i = end + 3;
        continue;
      }
      comments_close = false;
    }
    const auto tag_end = tags_close ? html.find('>', i + 1) : std::string_view::npos;
    if (tag_end == std::string_view::npos) {
      tags_close = false;
      text += html[i++];
      continue;
    }
    const bool closing = i + 1 < html.size() && html[i + 1] == '/';
    auto name_end = i + 1 + (closing ? 1 : 0);
    const auto name_start = name_end;
    while (name_end < tag_end && is_name_char(html[name_end])) ++name_end;
    const auto name = lower(html.substr(name_start, name_end - name_start));
    if (const auto hidden = closing ? -1 : hidden_index(name); hidden >= 0 && hidden_closes[hidden]) {
      const auto end = end_of_closing(html, tag_end + 1, name);
      if (end != std::string_view::npos) {
        text += ' ';
        i = end;
        continue;
      }
      hidden_closes[hidden] = false;
    }
    text += breaks_line(closing, name) ? '\n' : ' ';
    i = tag_end + 1;
  }
  return text;
}

// The common named entities and the apostrophe, each decoded once ("&amp;lt;" reads "&lt;").
std::string decode_entities(const std::string& text) {
  static constexpr std::array<std::pair<std::string_view, char>, 6> entities = {{
      {"&nbsp;", ' '}, {"&lt;", '<'}, {"&gt;", '>'}, {"&quot;", '"'}, {"&#39;", '\''}, {"&amp;", '&'},
  }};
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size();) {
    bool decoded = false;
    if (text[i] == '&') {
      for (const auto& [entity, plain] : entities) {
        if (text.compare(i, entity.size(), entity) == 0) {
          out += plain;
          i += entity.size();
          decoded = true;
          break;
        }
      }
    }
    if (!decoded) out += text[i++];
  }
  return out;
}

}  // namespace

std::string html_to_text(const std::string& html) {
  const auto text = decode_entities(strip_markup(html));
  // Fold blanks within lines and blank lines into one.
  std::string out;
  bool space = false;
  int newlines = 0;
  for (char c : text) {
    if (c == '\n') {
      space = false;
      if (++newlines <= 2 && !out.empty()) out += '\n';
      continue;
    }
    if (std::isspace(static_cast<unsigned char>(c))) {
      space = true;
      continue;
    }
    if (space && !out.empty() && out.back() != '\n') out += ' ';
    space = false;
    newlines = 0;
    out += c;
  }
  while (!out.empty() && std::isspace(static_cast<unsigned char>(out.back()))) out.pop_back();
  return out;
}

}  // namespace sagewell::sources
