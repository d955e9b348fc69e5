#include "report_pdf/compact.h"

#include <zlib.h>

#include <cctype>
#include <cstdlib>
#include <map>
#include <optional>
#include <vector>

#include "report_pdf/drawn_glyphs.h"
#include "report_pdf/font_subset.h"
#include "report_pdf/pdf_file.h"

namespace sagewell::report_pdf {
namespace {

constexpr std::size_t kMaxFontBytes = 64u << 20;
constexpr long kMaxGlyphId = 65535;

std::string deflate_all(std::string_view data) {
  uLongf size = compressBound(static_cast<uLong>(data.size()));
  std::string out(size, '\0');
  if (compress2(reinterpret_cast<Bytef*>(out.data()), &size,
                reinterpret_cast<const Bytef*>(data.data()), static_cast<uLong>(data.size()),
                Z_BEST_COMPRESSION) != Z_OK) {
    return {};
  }
  out.resize(size);
  return out;
}

// The "N G" an object starts with.
std::string object_header(std::string_view object) {
  return std::string(object.substr(0, object.find("obj")));
}

// The array after `key` in a dictionary, brackets included; empty when absent.
std::string_view array_after(std::string_view dictionary, std::string_view key) {
  std::size_t at = 0;
  while ((at = dictionary.find(key, at)) != std::string_view::npos) {
    at += key.size();
    std::size_t open = at;
    while (open < dictionary.size() && (dictionary[open] == ' ' || dictionary[open] == '\n' ||
                                        dictionary[open] == '\r')) {
      ++open;
    }
    if (open >= dictionary.size() || dictionary[open] != '[') continue;  // "/Widths" and the like
    int depth = 0;
    for (std::size_t i = open; i < dictionary.size(); ++i) {
      if (dictionary[i] == '[') ++depth;
      if (dictionary[i] == ']' && --depth == 0) return dictionary.substr(open, i - open + 1);
    }
    return {};
  }
  return {};
}

// The CID font a composite font's "/DescendantFonts [N 0 R]" names.
std::optional<int> descendant_of(std::string_view dictionary) {
  const auto key = dictionary.find("/DescendantFonts");
  if (key == std::string_view::npos) return std::nullopt;
  std::string_view rest = dictionary.substr(key + 16);
  while (!rest.empty() && (rest.front() == ' ' || rest.front() == '\n' || rest.front() == '[')) {
    rest.remove_prefix(1);
  }
  return reference_in("/D " + std::string(rest.substr(0, rest.find(']'))), "/D");
}

struct EmbeddedFont {
  std::set<unsigned> glyphs;
  bool subsettable = true;  // every font using it draws glyph ids directly
};

}  // namespace

std::set<unsigned> glyphs_of_widths(std::string_view array) {
  // Tokens: numbers, and "[" ... "]" groups of widths.
  std::set<unsigned> glyphs;
  std::vector<double> numbers;  // pending numbers outside a group
  std::size_t i = array.starts_with("[") ? 1 : 0;
  const auto read_number = [&](std::size_t& at) {
    std::size_t end = at;
    while (end < array.size() && (std::isdigit(static_cast<unsigned char>(array[end])) ||
                                  array[end] == '.' || array[end] == '-')) {
      ++end;
    }
    const double value = std::strtod(std::string(array.substr(at, end - at)).c_str(), nullptr);
    at = end;
    return value;
  };
  while (i < array.size()) {
    const char c = array[i];
    if (c == '[') {
      // "c [w1 w2 ...]": one glyph per width from c on.
      if (numbers.size() != 1) return {};
      long glyph = static_cast<long>(numbers.front());
      numbers.clear();
      for (++i; i < array.size() && array[i] != ']';) {
        if (std::isdigit(static_cast<unsigned char>(array[i])) || array[i] == '-' || array[i] == '.') {
          (void)read_number(i);
          if (glyph < 0 || glyph > kMaxGlyphId) return {};
          glyphs.insert(static_cast<unsigned>(glyph++));
        } else {
          ++i;
        }
      }
      ++i;
    } else if (std::isdigit(static_cast<unsigned char>(c)) || c == '-' || c == '.') {
      numbers.push_back(read_number(i));
      if (numbers.size() == 3) {
        // "cfirst clast w": every glyph of the range.
        const long first = static_cast<long>(numbers[0]);
        const long last = static_cast<long>(numbers[1]);
        if (first < 0 || last < first || last > kMaxGlyphId) return {};
        for (long glyph = first; glyph <= last; ++glyph) glyphs.insert(static_cast<unsigned>(glyph));
        numbers.clear();
      }
    } else {
      ++i;
    }
  }
  return numbers.empty() ? glyphs : std::set<unsigned>{};
}

std::string compact_report_pdf(std::string_view pdf) {
  auto file = read_pdf(pdf);
  if (!file) return std::string(pdf);

  // The glyphs each composite font draws, by the CID font under it.
  const auto drawn = drawn_glyphs(*file);
  std::map<int, std::set<unsigned>> drawn_by_cid_font;
  std::set<int> unknown_cid_fonts;  // drawn with codes that are not glyph ids, or not read
  for (const auto& [number, object] : file->objects) {
    const std::string_view dictionary = dictionary_of(object);
    if (dictionary.find("/Subtype /Type0") == std::string_view::npos) continue;
    const auto cid_font = descendant_of(dictionary);
    if (!cid_font) continue;
    if (!drawn || dictionary.find("/Encoding /Identity-H") == std::string_view::npos) {
      unknown_cid_fonts.insert(*cid_font);
      continue;
    }
    auto& glyphs = drawn_by_cid_font[*cid_font];
    const auto found = drawn->find(number);
    if (found != drawn->end()) glyphs.insert(found->second.begin(), found->second.end());
  }

  // Which embedded font file each font descriptor names, and the glyphs drawn with it.
  std::map<int, EmbeddedFont> by_descriptor;
  for (const auto& [number, object] : file->objects) {
    const std::string_view dictionary = dictionary_of(object);
    const auto descriptor = reference_in(dictionary, "/FontDescriptor");
    if (!descriptor) continue;
    auto& font = by_descriptor[*descriptor];
    const bool draws_glyph_ids = dictionary.find("/Subtype /CIDFontType2") != std::string_view::npos &&
                                 dictionary.find("/CIDToGIDMap /Identity") != std::string_view::npos;
    const auto known = drawn_by_cid_font.find(number);
    if (!draws_glyph_ids || known == drawn_by_cid_font.end() || unknown_cid_fonts.contains(number)) {
      font.subsettable = false;
      continue;
    }
    // The width array as well: it costs little and covers what a reader might ask for.
    const auto widths = glyphs_of_widths(array_after(dictionary, "/W"));
    font.glyphs.insert(widths.begin(), widths.end());
    font.glyphs.insert(known->second.begin(), known->second.end());
  }

  // Identical font files are kept once: the first of each, under the union of their glyphs.
  std::map<std::string_view, int> canonical_by_bytes;
  std::map<int, int> canonical_of;        // font file object -> the one kept
  std::map<int, EmbeddedFont> kept_fonts;  // kept font file object -> its use
  for (const auto& [descriptor, font] : by_descriptor) {
    const auto found = file->objects.find(descriptor);
    if (found == file->objects.end()) continue;
    const auto font_file = reference_in(dictionary_of(found->second), "/FontFile2");
    if (!font_file || !file->objects.contains(*font_file)) continue;
    const auto data = stream_data_of(file->objects.at(*font_file));
    if (!data) continue;
    const int kept = canonical_by_bytes.emplace(*data, *font_file).first->second;
    canonical_of[*font_file] = kept;
    auto& use = kept_fonts[kept];
    use.glyphs.insert(font.glyphs.begin(), font.glyphs.end());
    use.subsettable = use.subsettable && font.subsettable;
  }
  if (kept_fonts.empty()) return std::string(pdf);

  // Font files named elsewhere than in a descriptor we read stay as they are.
  for (auto& [kept, use] : kept_fonts) {
    const std::string_view dictionary = dictionary_of(file->objects.at(kept));
    if (!use.subsettable || dictionary.find("/Filter /FlateDecode") == std::string_view::npos ||
        dictionary.find("/DecodeParms") != std::string_view::npos) {
      continue;
    }
    const auto font = inflate_flate(*stream_data_of(file->objects.at(kept)), kMaxFontBytes);
    if (!font) continue;
    const auto subset = subset_truetype(*font, use.glyphs);
    if (!subset || subset->size() >= font->size()) continue;
    const std::string packed = deflate_all(*subset);
    if (packed.empty()) continue;
    file->objects[kept] = object_header(file->objects.at(kept)) + "obj\n<</Filter /FlateDecode /Length1 " +
                          std::to_string(subset->size()) + " /Length " +
                          std::to_string(packed.size()) + ">> stream\n" + packed +
                          "\nendstream\nendobj";
  }
  for (const auto& [font_file, kept] : canonical_of) {
    if (font_file == kept) continue;
    file->objects[font_file] = object_header(file->objects.at(font_file)) + "obj\nnull\nendobj";
  }
  // Descriptors name the kept copy.
  for (const auto& [descriptor, font] : by_descriptor) {
    const auto found = file->objects.find(descriptor);
    if (found == file->objects.end()) continue;
    const auto font_file = reference_in(dictionary_of(found->second), "/FontFile2");
    if (!font_file || !canonical_of.contains(*font_file) || canonical_of[*font_file] == *font_file) {
      continue;
    }
    std::string& text = found->second;
    const std::string from = "/FontFile2 " + std::to_string(*font_file) + " 0 R";
    const auto at = text.find(from);
    if (at == std::string::npos) return std::string(pdf);  // written in a form we do not follow
    text.replace(at, from.size(), "/FontFile2 " + std::to_string(canonical_of[*font_file]) + " 0 R");
  }
  std::string out = write_pdf(*file);
  return out.size() < pdf.size() ? out : std::string(pdf);
}

}  // namespace sagewell::report_pdf
