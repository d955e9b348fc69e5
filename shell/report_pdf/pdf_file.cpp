/*
 * Splits a PDF into its objects by the cross-reference table and puts it together again. read_pdf
 * fills a PdfFile with each object's text under its number, and refuses files whose table, trailer
 * and objects do not agree. The dictionary, stream and reference helpers then work directly on
 * that text, mostly returning views into it. write_pdf computes offsets afresh, so objects may
 * change length between reading and writing.
 */
#include "report_pdf/pdf_file.h"

#include <zlib.h>

#include <algorithm>
#include <cstdio>
#include <charconv>
#include <vector>

namespace sagewell::report_pdf {
namespace {

bool is_space(char c) { return c == ' ' || c == '\n' || c == '\r' || c == '\t' || c == '\f' || c == '\0'; }

std::string_view skip_space(std::string_view text) {
  while (!text.empty() && is_space(text.front())) text.remove_prefix(1);
  return text;
}

// Reads an unsigned number at the start of `text`; advances past it.
std::optional<long long> take_number(std::string_view& text) {
  text = skip_space(text);
  long long value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  // from_chars accepts a minus sign, so negatives are refused here, as are values too large for
  // the type. On failure only leading space has been consumed.
  if (error != std::errc() || value < 0) return std::nullopt;
  text.remove_prefix(static_cast<std::size_t>(end - text.data()));
  return value;
}

bool take_word(std::string_view& text, std::string_view word) {
  text = skip_space(text);
  if (!text.starts_with(word)) return false;
  text.remove_prefix(word.size());
  return true;
}


}  // namespace

// The returned view includes both outer brackets. In "<</A <</B 1>>>>" the depth goes 1, 2, 1, 0;
// brackets are consumed in pairs, so the four closing ones count as two.
std::optional<std::string_view> dictionary_at(std::string_view text) {
  if (!text.starts_with("<<")) return std::nullopt;
  int depth = 0;
  for (std::size_t i = 0; i + 1 < text.size(); ++i) {
    if (text[i] == '<' && text[i + 1] == '<') {
      ++depth;
      ++i;
    } else if (text[i] == '>' && text[i + 1] == '>') {
      if (--depth == 0) return text.substr(0, i + 2);
      ++i;
    } else if (text[i] == '(') {
      // A string may hold brackets: skip it, minding escapes and nesting.
      int strings = 1;
      for (++i; i < text.size() && strings > 0; ++i) {
        if (text[i] == '\\') ++i;
        else if (text[i] == '(') ++strings;
        else if (text[i] == ')') --strings;
      }
      // The inner loop stops one past the closing bracket, and the outer loop will advance again;
      // without this step a ">>" right after a string would be missed.
      --i;
    }
  }
  return std::nullopt;
}

std::optional<PdfFile> read_pdf(std::string_view bytes) {
  if (!bytes.starts_with("%PDF-")) return std::nullopt;
  // The last startxref is the one in force.
  const auto start_at = bytes.rfind("startxref");
  if (start_at == std::string_view::npos) return std::nullopt;
  std::string_view rest = bytes.substr(start_at + 9);
  const auto xref_offset = take_number(rest);
  if (!xref_offset || *xref_offset >= static_cast<long long>(bytes.size())) return std::nullopt;

  std::string_view table = bytes.substr(static_cast<std::size_t>(*xref_offset));
  if (!take_word(table, "xref")) return std::nullopt;  // a cross-reference stream
  std::vector<std::pair<std::size_t, int>> offsets;    // offset, object number
  std::map<int, int> generations;
  while (true) {
    std::string_view probe = skip_space(table);
    if (probe.starts_with("trailer")) break;
    const auto first = take_number(table);
    const auto count = take_number(table);
    // A limit on the count a damaged header can claim; entries that run out earlier fail in the
    // loop below.
    if (!first || !count || *count > 10'000'000) return std::nullopt;
    // Entry i of a section describes object first + i: a section headed "3 2" covers objects 3 and
    // 4.
    for (long long i = 0; i < *count; ++i) {
      const auto offset = take_number(table);
      const auto generation = take_number(table);
      table = skip_space(table);
      if (!offset || !generation || table.empty()) return std::nullopt;
      const char kind = table.front();
      table.remove_prefix(1);
      if (kind == 'n') {
        // Objects must lie before the table, because its offset serves as the end of the last
        // object.
        if (*offset >= *xref_offset) return std::nullopt;
        offsets.emplace_back(static_cast<std::size_t>(*offset), static_cast<int>(*first + i));
        generations[static_cast<int>(*first + i)] = static_cast<int>(*generation);
      } else if (kind != 'f') {
        return std::nullopt;
      }
    }
  }
  if (!take_word(table, "trailer")) return std::nullopt;
  const auto trailer = dictionary_at(skip_space(table));
  // /Prev points to an older table whose objects would be lost on rewriting, and /Encrypt means
  // the streams cannot be read as they stand.
  if (!trailer || trailer->find("/Prev") != std::string_view::npos ||
      trailer->find("/Encrypt") != std::string_view::npos || offsets.empty()) {
    return std::nullopt;
  }
  // Without /Size, npos + 5 wraps round to 4, which is still within the shortest trailer "<<>>";
  // the text is then not used.
  std::string_view size_text = trailer->substr(trailer->find("/Size") + 5);
  const auto size = trailer->find("/Size") == std::string_view::npos ? std::nullopt
                                                                       : take_number(size_text);
  if (!size) return std::nullopt;

  // In offset order each object ends where the next begins, and everything before the first is the
  // header.
  std::sort(offsets.begin(), offsets.end());
  PdfFile file{.head = std::string(bytes.substr(0, offsets.front().first)),
               .objects = {},
               .trailer = std::string(*trailer),
               .size = static_cast<int>(*size)};
  for (std::size_t i = 0; i < offsets.size(); ++i) {
    const auto [offset, number] = offsets[i];
    const std::size_t end =
        i + 1 < offsets.size() ? offsets[i + 1].first : static_cast<std::size_t>(*xref_offset);
    std::string_view object = bytes.substr(offset, end - offset);
    std::string_view check = object;
    // The two reads run left to right, number then generation. A table that is off by even a few
    // bytes fails here instead of yielding shifted objects.
    if (take_number(check) != number || take_number(check) != generations[number] ||
        !take_word(check, "obj")) {
      return std::nullopt;
    }
    // Search from the back, since stream data may itself contain "endobj".
    const auto closing = object.rfind("endobj");
    if (closing == std::string_view::npos) return std::nullopt;
    file.objects[number] = std::string(object.substr(0, closing + 6));
  }
  return file;
}

std::string write_pdf(const PdfFile& file) {
  std::string out = file.head;
  std::map<int, std::size_t> offsets;
  for (const auto& [number, object] : file.objects) {
    offsets[number] = out.size();
    out += object;
    out += '\n';
  }
  const std::size_t xref = out.size();
  out += "xref\n0 " + std::to_string(file.size) + "\n";
  char entry[24];
  for (int number = 0; number < file.size; ++number) {
    const auto found = offsets.find(number);
    if (found == offsets.end()) {
      // Numbers without an object are listed as free, which makes references to them read as null.
      // Entry 0 heads the free list with generation 65535, and every entry keeps the fixed 20-byte
      // length.
      out += number == 0 ? "0000000000 65535 f \n" : "0000000000 00001 f \n";
      continue;
    }
    std::string_view object = file.objects.at(number);
    (void)take_number(object);
    // The generation comes from the object's own header, "number generation obj", whose first
    // number was skipped above.
    const auto generation = take_number(object).value_or(0);
    std::snprintf(entry, sizeof entry, "%010zu %05lld n \n", found->second, generation);
    out += entry;
  }
  out += "trailer\n" + file.trailer + "\nstartxref\n" + std::to_string(xref) + "\n%%EOF\n";
  return out;
}

// Empty when the object is not a dictionary, such as "null" or an array. The view points into the
// argument, so that text must stay alive.
std::string_view dictionary_of(std::string_view object) {
  const auto open = object.find("obj");
  if (open == std::string_view::npos) return {};
  std::string_view body = skip_space(object.substr(open + 3));
  return dictionary_at(body).value_or(std::string_view{});
}

std::optional<std::string_view> stream_data_of(std::string_view object) {
  const std::string_view dictionary = dictionary_of(object);
  if (dictionary.empty()) return std::nullopt;
  std::string_view length_text = dictionary;
  const auto key = length_text.find("/Length ");
  if (key == std::string_view::npos) return std::nullopt;
  length_text.remove_prefix(key + 8);
  const auto length = take_number(length_text);
  std::string_view rest = length_text;
  // A second number after the length means a reference such as "12 0 R", whose first number is not
  // a length.
  if (!length || take_number(rest)) return std::nullopt;  // "/Length N 0 R": not read here
  // The dictionary is a view into the object, so subtracting pointers gives the position just
  // after it.
  const std::size_t after = static_cast<std::size_t>(dictionary.data() + dictionary.size() - object.data());
  std::string_view tail = skip_space(object.substr(after));
  if (!tail.starts_with("stream")) return std::nullopt;
  tail.remove_prefix(6);
  // Exactly one line end is removed, because further ones could already be data.
  if (tail.starts_with("\r\n")) tail.remove_prefix(2);
  else if (tail.starts_with("\n")) tail.remove_prefix(1);
  else return std::nullopt;
  if (static_cast<std::size_t>(*length) > tail.size()) return std::nullopt;
  return tail.substr(0, static_cast<std::size_t>(*length));
}

// Null unless the compressed stream reaches its proper end: truncated input stops with a status
// other than Z_STREAM_END.
std::optional<std::string> inflate_flate(std::string_view data, std::size_t limit) {
  z_stream stream{};
  if (inflateInit(&stream) != Z_OK) return std::nullopt;
  stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
  stream.avail_in = static_cast<uInt>(data.size());
  std::string out;
  char buffer[1 << 15];
  int status = Z_OK;
  while (status == Z_OK) {
    stream.next_out = reinterpret_cast<Bytef*>(buffer);
    stream.avail_out = sizeof buffer;
    status = inflate(&stream, Z_NO_FLUSH);
    out.append(buffer, sizeof buffer - stream.avail_out);
    // Checked after each block of 32,768 bytes, so the text passes the limit by at most one block
    // before it is discarded.
    if (out.size() > limit) status = Z_MEM_ERROR;
  }
  inflateEnd(&stream);
  if (status != Z_STREAM_END) return std::nullopt;
  return out;
}

// For "/FontFile2 8 0 R" this returns 8. Where the key's value is not a reference, the search goes
// on to its next occurrence.
std::optional<int> reference_in(std::string_view dictionary, std::string_view key) {
  std::size_t at = 0;
  while ((at = dictionary.find(key, at)) != std::string_view::npos) {
    std::string_view rest = dictionary.substr(at + key.size());
    at += key.size();
    if (!rest.empty() && !is_space(rest.front())) continue;  // a longer key
    std::string_view probe = rest;
    const auto number = take_number(probe);
    const auto generation = take_number(probe);
    if (number && generation && take_word(probe, "R")) return static_cast<int>(*number);
  }
  return std::nullopt;
}

}  // namespace sagewell::report_pdf
