/*
 * Copies an HTML document to a new string in one forward pass, changing only what the policy
 * needs. Each step copies the text up to the next '<', then handles a comment or a tag; comments
 * and the content of raw-text elements are copied whole, so markup-like text in them is not
 * rewritten. The meta element is added at the first head tag, or after the pass if there was none.
 * It is a light scanner, not a full HTML parser.
 */
#include "assets/html_document.h"

#include <cctype>

namespace sagewell::assets {
namespace {

char lower(char c) { return static_cast<char>(std::tolower(static_cast<unsigned char>(c))); }

bool is_blank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f'; }

// `prefix` must be lower case, as only `text` is folded. `at` must not exceed text.size(), or the
// unsigned subtraction wraps.
bool starts_with_ci(std::string_view text, std::size_t at, std::string_view prefix) {
  if (text.size() - at < prefix.size()) return false;
  for (std::size_t i = 0; i < prefix.size(); ++i) {
    if (lower(text[at + i]) != prefix[i]) return false;
  }
  return true;
}

std::size_t find_ci(std::string_view text, std::size_t from, std::string_view needle) {
  for (std::size_t i = from; i + needle.size() <= text.size(); ++i) {
    if (starts_with_ci(text, i, needle)) return i;
  }
  return std::string_view::npos;
}

// Lower-case name of the start tag at `lt` ("" for end tags, comments, doctype).
std::string tag_name(std::string_view html, std::size_t lt) {
  // For "</style>" the loop stops at '/', leaving the name empty, so end tags are copied
  // unchanged.
  std::string name;
  for (std::size_t i = lt + 1; i < html.size(); ++i) {
    const char c = html[i];
    if (!std::isalnum(static_cast<unsigned char>(c)) && c != '-') break;
    name += lower(c);
  }
  return name;
}

// Index just past the '>' closing the tag at `lt`, ignoring '>' inside quotes.
std::size_t tag_end(std::string_view html, std::size_t lt) {
  char quote = 0;
  for (std::size_t i = lt + 1; i < html.size(); ++i) {
    const char c = html[i];
    if (quote) {
      if (c == quote) quote = 0;
    } else if (c == '"' || c == '\'') {
      quote = c;
    } else if (c == '>') {
      return i + 1;
    }
  }
  // An unclosed tag or quote runs to the end of the document.
  return html.size();
}

std::string nonce_attribute(std::string_view nonce) {
  return "nonce=\"" + std::string(nonce) + "\"";
}

// `tag` is a whole <style ...> start tag.
std::string with_nonce(std::string_view tag, std::string_view nonce) {
  // Walks the attributes one by one instead of searching for "nonce", so "data-nonce" or a value
  // containing the word is not mistaken for it.
  std::size_t i = 1 + std::string_view("style").size();
  while (i < tag.size()) {
    while (i < tag.size() && is_blank(tag[i])) ++i;
    if (i >= tag.size() || tag[i] == '>' || tag[i] == '/') break;
    const std::size_t name_start = i;
    while (i < tag.size() && !is_blank(tag[i]) && tag[i] != '=' && tag[i] != '>' &&
           tag[i] != '/') {
      ++i;
    }
    const std::size_t name_end = i;
    // `j` looks past blanks for '='. If there is none, `i` stays at the end of the name and the
    // attribute has no value.
    std::size_t j = i;
    while (j < tag.size() && is_blank(tag[j])) ++j;
    if (j < tag.size() && tag[j] == '=') {
      ++j;
      while (j < tag.size() && is_blank(tag[j])) ++j;
      if (j < tag.size() && (tag[j] == '"' || tag[j] == '\'')) {
        const auto close = tag.find(tag[j], j + 1);
        j = close == std::string_view::npos ? tag.size() : close + 1;
      } else {
        while (j < tag.size() && !is_blank(tag[j]) && tag[j] != '>') ++j;
      }
      i = j;
    }
    const auto name = tag.substr(name_start, name_end - name_start);
    // Replaces name and value together: in <style nonce=x media=all>, "nonce=x" gives way and "
    // media=all>" is kept.
    if (name.size() == 5 && starts_with_ci(name, 0, "nonce")) {
      return std::string(tag.substr(0, name_start)) + nonce_attribute(nonce) +
             std::string(tag.substr(i));
    }
  }
  // No nonce attribute was found, so one goes straight after "<style", ahead of the other
  // attributes.
  const std::size_t after_name = 1 + std::string_view("style").size();
  return std::string(tag.substr(0, after_name)) + " " + nonce_attribute(nonce) +
         std::string(tag.substr(after_name));
}

std::string meta_element(std::string_view policy) {
  std::string escaped;
  for (const char c : policy) {
    // Escaping '&' keeps existing entities literal, and '"' would end the attribute. Single
    // quotes, common in policies, can stay.
    if (c == '&') escaped += "&amp;";
    else if (c == '"') escaped += "&quot;";
    else if (c == '<') escaped += "&lt;";
    else escaped += c;
  }
  return "<meta http-equiv=\"Content-Security-Policy\" content=\"" + escaped + "\">";
}

// Where the meta element goes when the document has no <head>: after a leading
// doctype, so the document keeps its standards mode.
std::size_t position_without_head(std::string_view html) {
  std::size_t i = 0;
  while (i < html.size() && is_blank(html[i])) ++i;
  if (starts_with_ci(html, i, "<!doctype")) return tag_end(html, i);
  return 0;
}

}  // namespace

std::string apply_policy_to_document(std::string_view html, std::string_view policy,
                                     std::string_view nonce) {
  std::string out;
  // Room for the additions; only a hint, as the string still grows if needed.
  out.reserve(html.size() + policy.size() + 128);
  bool meta_placed = false;
  std::size_t i = 0;
  while (i < html.size()) {
    const auto lt = html.find('<', i);
    if (lt == std::string_view::npos) {
      out.append(html.substr(i));
      break;
    }
    out.append(html.substr(i, lt - i));
    if (starts_with_ci(html, lt, "<!--")) {
      const auto close = html.find("-->", lt + 4);
      // An unclosed comment takes the rest of the document.
      const auto end = close == std::string_view::npos ? html.size() : close + 3;
      out.append(html.substr(lt, end - lt));
      i = end;
      continue;
    }
    const std::string name = tag_name(html, lt);
    const auto end = tag_end(html, lt);
    const auto tag = html.substr(lt, end - lt);
    // Only the first head tag gets the meta element; later ones are copied as they are.
    if (name == "head" && !meta_placed) {
      out.append(tag);
      out += meta_element(policy);
      meta_placed = true;
    } else if (name == "style") {
      out += with_nonce(tag, nonce);
    } else {
      out.append(tag);
    }
    i = end;
    // Raw-text elements: their content is not markup.
    if (name == "script" || name == "style" || name == "textarea" || name == "title") {
      // `name` is already lower case, as find_ci requires. The end tag itself is left for the next
      // round, which copies it.
      const auto close = find_ci(html, i, "</" + name);
      const auto content_end = close == std::string_view::npos ? html.size() : close;
      out.append(html.substr(i, content_end - i));
      i = content_end;
    }
  }
  // The position is computed on `out`, the string being inserted into, not on `html`.
  if (!meta_placed) out.insert(position_without_head(out), meta_element(policy));
  return out;
}

}  // namespace sagewell::assets
