/*
 * Finds the codes drawn with each font by running page content through a small interpreter that
 * follows only font selection, text drawing, saved state and forms. drawn_glyphs picks the page
 * objects out of the file and passes them to one Reader, whose glyphs map collects results across
 * the pages. For a page, resource names are resolved to object numbers, its streams are decoded,
 * and run walks the tokens, calling itself for forms. Whatever it cannot follow throws, and the
 * whole answer becomes null, because a partial set would let a caller cut glyphs that are still
 * drawn.
 */
#include "report_pdf/drawn_glyphs.h"

#include <cctype>
#include <string>
#include <string_view>
#include <vector>

namespace sagewell::report_pdf {
namespace {

// Limit for one decoded stream, 268,435,456 bytes, so that a small compressed stream cannot expand
// without bound.
constexpr std::size_t kMaxContentBytes = 256u << 20;
// A form can draw itself, directly or through others; the depth limit ends such a loop. Page
// content runs at depth 0.
constexpr int kMaxFormDepth = 12;

// Thrown from any depth of the parsing to give up on the document; drawn_glyphs catches it and
// returns null.
struct Unreadable {};

bool is_space(char c) { return c == ' ' || c == '\n' || c == '\r' || c == '\t' || c == '\f' || c == '\0'; }
// These characters end a name or operator without a space, so "/F1<002B>" splits after F1.
bool is_delimiter(char c) {
  return c == '(' || c == ')' || c == '<' || c == '>' || c == '[' || c == ']' || c == '{' ||
         c == '}' || c == '/' || c == '%';
}

// "/Name N 0 R" pairs of a dictionary's text.
std::map<std::string, int> named_references(std::string_view dictionary) {
  // For "<</F1 5 0 R /F2 10 0 R>>" this gives F1 -> 5 and F2 -> 10. Names followed by anything but
  // a reference are passed over, and a repeated name keeps its last reference.
  std::map<std::string, int> out;
  std::size_t i = 0;
  while ((i = dictionary.find('/', i)) != std::string_view::npos) {
    std::size_t end = i + 1;
    while (end < dictionary.size() && !is_space(dictionary[end]) && !is_delimiter(dictionary[end])) ++end;
    const std::string name(dictionary.substr(i + 1, end - i - 1));
    std::size_t at = end;
    const auto number = [&]() -> std::optional<int> {
      while (at < dictionary.size() && is_space(dictionary[at])) ++at;
      std::size_t digits = at;
      while (digits < dictionary.size() && std::isdigit(static_cast<unsigned char>(dictionary[digits]))) ++digits;
      if (digits == at) return std::nullopt;
      // A number too large for int makes stoi throw; drawn_glyphs catches that and returns null.
      const int value = std::stoi(std::string(dictionary.substr(at, digits - at)));
      at = digits;
      return value;
    };
    const auto object = number();
    const auto generation = object ? number() : std::nullopt;
    while (at < dictionary.size() && is_space(dictionary[at])) ++at;
    if (object && generation && at < dictionary.size() && dictionary[at] == 'R') out[name] = *object;
    // Continue right after the name, not after its value, so that in "/Type /Font" the second name
    // is still examined.
    i = end;
  }
  return out;
}

// Holds the file by reference, so the PdfFile must outlive the reader.
class Reader {
 public:
  explicit Reader(const PdfFile& file) : file_(file) {}

  // Keyed by the font's object number, not its resource name, since the same name can mean
  // different fonts on different pages.
  std::map<int, std::set<unsigned>> glyphs;

  void page(std::string_view dictionary) {
    // Nothing is inherited here: a page without its own /Resources ends up with no fonts, so its
    // first Tf throws.
    const std::string resources = resources_of(dictionary, {});
    for (const int content : contents_of(dictionary)) run(stream_text(content), resources, 0);
  }

 private:
  const std::string& object(int number) const {
    const auto found = file_.objects.find(number);
    if (found == file_.objects.end()) throw Unreadable{};
    return found->second;
  }

  std::string stream_text(int number) const {
    const std::string& text = object(number);
    const auto data = stream_data_of(text);
    if (!data) throw Unreadable{};
    const std::string_view dictionary = dictionary_of(text);
    if (dictionary.find("/Filter") == std::string_view::npos) return std::string(*data);
    // Only a lone Flate filter in this exact spelling is decoded. Filter arrays, other filters and
    // predictor parameters are refused, since their output would be misread as content.
    if (dictionary.find("/Filter /FlateDecode") == std::string_view::npos ||
        dictionary.find("/DecodeParms") != std::string_view::npos) {
      throw Unreadable{};
    }
    auto inflated = inflate_flate(*data, kMaxContentBytes);
    if (!inflated) throw Unreadable{};
    return std::move(*inflated);
  }

  // The value of `key` in a dictionary: an inline dictionary, or the one a reference names.
  std::string sub_dictionary(std::string_view dictionary, std::string_view key) const {
    std::size_t at = 0;
    while ((at = dictionary.find(key, at)) != std::string_view::npos) {
      at += key.size();
      // The key must end here, or "/Font" would also match the start of "/FontFile2".
      if (at < dictionary.size() && !is_space(dictionary[at]) && dictionary[at] != '<') continue;
      std::string_view rest = dictionary.substr(at);
      while (!rest.empty() && is_space(rest.front())) rest.remove_prefix(1);
      if (rest.starts_with("<<")) {
        const auto inline_dictionary = dictionary_at(rest);
        if (!inline_dictionary) throw Unreadable{};
        return std::string(*inline_dictionary);
      }
      // The text is handed over from the start of the key, because reference_in searches for the
      // key itself.
      const auto reference = reference_in(dictionary.substr(at - key.size()), key);
      if (!reference) throw Unreadable{};
      return std::string(dictionary_of(object(*reference)));
    }
    // An empty result means the key is absent; a value that is present but cannot be read throws
    // instead. resources_of depends on the difference.
    return {};
  }

  // A form without resources uses those of the content that draws it. An empty "<<>>" still counts
  // as its own, because the returned text includes the brackets.
  std::string resources_of(std::string_view dictionary, const std::string& inherited) const {
    const std::string own = sub_dictionary(dictionary, "/Resources");
    return own.empty() ? inherited : own;
  }

  // Stream numbers in drawing order. "[4 0 R 7 0 R]" gives 4 and 7: each number is read, then the
  // scan jumps past the next R. A missing /Contents is a blank page, not a failure.
  std::vector<int> contents_of(std::string_view dictionary) const {
    const auto key = dictionary.find("/Contents");
    if (key == std::string_view::npos) return {};
    std::string_view rest = dictionary.substr(key + 9);
    while (!rest.empty() && is_space(rest.front())) rest.remove_prefix(1);
    if (!rest.starts_with("[")) {
      const auto single = reference_in(dictionary, "/Contents");
      if (!single) throw Unreadable{};
      return {*single};
    }
    std::vector<int> out;
    const std::string_view list = rest.substr(0, rest.find(']'));
    std::size_t i = 1;
    while (i < list.size()) {
      while (i < list.size() && is_space(list[i])) ++i;
      std::size_t end = i;
      while (end < list.size() && std::isdigit(static_cast<unsigned char>(list[end]))) ++end;
      if (end == i) break;
      out.push_back(std::stoi(std::string(list.substr(i, end - i))));
      i = list.find('R', end);
      if (i == std::string_view::npos) throw Unreadable{};
      ++i;
    }
    return out;
  }

  // Operands come before their operator in PDF content, so strings and names are gathered until an
  // operator word uses them. Font and form names are looked up in the resources given for this
  // stream.
  void run(const std::string& content, const std::string& resources, int depth) {
    if (depth > kMaxFormDepth) throw Unreadable{};
    const auto fonts = named_references(sub_dictionary(resources, "/Font"));
    const auto forms = named_references(sub_dictionary(resources, "/XObject"));
    std::vector<std::string> operands;       // names and strings, as read
    std::vector<std::string> array_strings;  // strings of the last array
    std::vector<int> font_stack;
    // -1 means no font chosen yet; drawing text in that state throws, since the codes could not be
    // credited to a font.
    int font = -1;
    bool in_array = false;
    const auto draw = [&](const std::string& bytes) {
      if (font < 0) throw Unreadable{};
      auto& drawn = glyphs[font];
      // Codes are two bytes, high byte first: 00 2B becomes 0x002B, glyph 43. A single byte left
      // at the end is ignored.
      for (std::size_t i = 0; i + 1 < bytes.size(); i += 2) {
        drawn.insert(static_cast<unsigned>(static_cast<unsigned char>(bytes[i])) << 8 |
                     static_cast<unsigned char>(bytes[i + 1]));
      }
    };
    std::size_t i = 0;
    while (i < content.size()) {
      const char c = content[i];
      if (is_space(c)) {
        ++i;
      } else if (c == '%') {
        while (i < content.size() && content[i] != '\n' && content[i] != '\r') ++i;
      } else if (c == '(') {
        std::string text = literal_string(content, i);
        (in_array ? array_strings : operands).push_back(std::move(text));
      } else if (c == '<' && i + 1 < content.size() && content[i + 1] != '<') {
        std::string text = hex_string(content, i);
        (in_array ? array_strings : operands).push_back(std::move(text));
      } else if (c == '[') {
        in_array = true;
        array_strings.clear();
        ++i;
      } else if (c == ']') {
        in_array = false;
        ++i;
      } else if (c == '<' || c == '>') {
        // Names and strings inside such a dictionary are gathered as operands like any others, and
        // the next operator clears them.
        i += 2;  // inline dictionary brackets (marked content properties)
      } else if (c == '/') {
        std::size_t end = i + 1;
        while (end < content.size() && !is_space(content[end]) && !is_delimiter(content[end])) ++end;
        operands.push_back(content.substr(i, end - i));
        i = end;
      } else {
        std::size_t end = i;
        while (end < content.size() && !is_space(content[end]) && !is_delimiter(content[end])) ++end;
        // Taking one character keeps the loop moving and the word non-empty, which word.front()
        // below needs.
        if (end == i) ++end;  // a stray delimiter
        const std::string_view word(content.data() + i, end - i);
        i = end;
        if (std::isdigit(static_cast<unsigned char>(word.front())) || word.front() == '-' ||
            word.front() == '+' || word.front() == '.') {
          // Numbers can be dropped because no operator handled here needs them: of "/F1 36 Tf"
          // only the name matters.
          continue;  // a number
        }
        if (word == "Tf") {
          const auto name = last_name(operands);
          const auto found = fonts.find(name);
          if (found == fonts.end()) throw Unreadable{};
          font = found->second;
        } else if (word == "Tj" || word == "'" || word == "\"") {
          // Names keep their slash in the operand list, which is how they are told from strings. A
          // string whose first byte is a slash is also taken for a name, and the document is given
          // up.
          if (operands.empty() || operands.back().starts_with("/")) throw Unreadable{};
          draw(operands.back());
        } else if (word == "TJ") {
          for (const auto& text : array_strings) draw(text);
        } else if (word == "q") {
          // The font is the only part of the graphics state tracked, so it is all that q saves and
          // Q restores. A Q without a matching q is ignored.
          font_stack.push_back(font);
        } else if (word == "Q") {
          if (!font_stack.empty()) {
            font = font_stack.back();
            font_stack.pop_back();
          }
        } else if (word == "Do") {
          const auto found = forms.find(last_name(operands));
          if (found == forms.end()) throw Unreadable{};
          const std::string_view form = dictionary_of(object(found->second));
          // Other XObjects, such as images, draw no text and are skipped. A form drawn repeatedly
          // is run each time; the sets absorb the repeats.
          if (form.find("/Subtype /Form") != std::string_view::npos) {
            run(stream_text(found->second), resources_of(form, resources), depth + 1);
          }
        } else if (word == "BI") {
          throw Unreadable{};  // inline images: binary data this reader does not skip
        }
        // Operands belong to one operator only, including those ignored here, so a leftover string
        // cannot be drawn by a later Tj.
        operands.clear();
      }
    }
  }

  static std::string last_name(const std::vector<std::string>& operands) {
    for (auto it = operands.rbegin(); it != operands.rend(); ++it) {
      if (it->starts_with("/")) return it->substr(1);
    }
    throw Unreadable{};
  }

  // On entry i is at the opening bracket, on return just past the matching one. Balanced inner
  // brackets are part of the text, and a string that never closes throws.
  static std::string literal_string(const std::string& content, std::size_t& i) {
    std::string out;
    int depth = 1;
    for (++i; i < content.size(); ++i) {
      const char c = content[i];
      if (c == '\\' && i + 1 < content.size()) {
        const char next = content[++i];
        if (next >= '0' && next <= '7') {
          int value = next - '0';
          // An octal escape has one to three digits: \053 is 5 * 8 + 3 = 43. The mask below keeps
          // the low byte, so \777, which is 511, becomes 255.
          for (int k = 0; k < 2 && i + 1 < content.size() && content[i + 1] >= '0' && content[i + 1] <= '7'; ++k) {
            value = value * 8 + (content[++i] - '0');
          }
          out += static_cast<char>(value & 0xFF);
        } else if (next == 'n') out += '\n';
        else if (next == 'r') out += '\r';
        else if (next == 't') out += '\t';
        else if (next == 'b') out += '\b';
        else if (next == 'f') out += '\f';
        else if (next == '\r') { if (i + 1 < content.size() && content[i + 1] == '\n') ++i; }
        else if (next != '\n') out += next;
      } else if (c == '(') {
        ++depth;
        out += c;
      } else if (c == ')') {
        if (--depth == 0) {
          ++i;
          return out;
        }
        out += c;
      } else {
        out += c;
      }
    }
    throw Unreadable{};
  }

  static std::string hex_string(const std::string& content, std::size_t& i) {
    std::string digits;
    for (++i; i < content.size() && content[i] != '>'; ++i) {
      if (std::isxdigit(static_cast<unsigned char>(content[i]))) digits += content[i];
      else if (!is_space(content[i])) throw Unreadable{};
    }
    if (i >= content.size()) throw Unreadable{};
    ++i;
    // A missing last digit counts as zero: <002B4> reads as the bytes 00 2B 40.
    if (digits.size() % 2) digits += '0';
    std::string out;
    for (std::size_t k = 0; k < digits.size(); k += 2) {
      out += static_cast<char>(std::stoi(digits.substr(k, 2), nullptr, 16));
    }
    return out;
  }

  const PdfFile& file_;
};

}  // namespace

std::optional<std::map<int, std::set<unsigned>>> drawn_glyphs(const PdfFile& file) {
  Reader reader(file);
  try {
    for (const auto& [number, object] : file.objects) {
      const std::string_view dictionary = dictionary_of(object);
      // The character after "/Page" is checked so that the "/Pages" tree nodes are not taken for
      // pages.
      if (dictionary.find("/Type /Page\n") == std::string_view::npos &&
          dictionary.find("/Type /Page/") == std::string_view::npos &&
          dictionary.find("/Type /Page ") == std::string_view::npos &&
          dictionary.find("/Type /Page>") == std::string_view::npos) {
        continue;
      }
      reader.page(dictionary);
    }
  } catch (const Unreadable&) {
    return std::nullopt;
  } catch (const std::exception&) {
    // Reached for library errors, such as stoi on a number that does not fit.
    return std::nullopt;
  }
  // A font that draws nothing has no entry, and a file without pages gives an empty map, which is
  // different from null.
  return std::move(reader.glyphs);
}

}  // namespace sagewell::report_pdf
