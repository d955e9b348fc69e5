// A PDF file with one classic cross-reference table, as the print engine
// writes it, seen as its objects' bytes: enough to replace some objects and
// write the file out again with a fresh table. Files with incremental
// updates or cross-reference streams are not taken apart.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace sagewell::report_pdf {

struct PdfFile {
  std::string head;                     // the header line(s) before the first object
  std::map<int, std::string> objects;   // object number -> "N G obj ... endobj" bytes
  std::string trailer;                  // the trailer dictionary, "<<...>>"
  int size = 0;                         // the trailer's /Size
};

// Null when the file is not of the simple form above.
std::optional<PdfFile> read_pdf(std::string_view bytes);

// Objects in number order, the table and the trailer.
std::string write_pdf(const PdfFile& file);

// The dictionary "<<...>>" at the start of `text`, nested dictionaries and strings minded.
std::optional<std::string_view> dictionary_at(std::string_view text);

// The part of an object between "obj" and "stream" or "endobj".
std::string_view dictionary_of(std::string_view object);

// The data of a stream object (still encoded), or null.
std::optional<std::string_view> stream_data_of(std::string_view object);

// The bytes of FlateDecode data, or null when they are not whole or inflate past `limit`.
std::optional<std::string> inflate_flate(std::string_view data, std::size_t limit);

// The number N of a "/Key N 0 R" reference in a dictionary, or null.
std::optional<int> reference_in(std::string_view dictionary, std::string_view key);

}  // namespace sagewell::report_pdf
