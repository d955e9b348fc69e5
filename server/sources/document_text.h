#pragma once
// The text of uploaded PDF and Word (.docx) files. Both readers work within limits on pages,
// size and time, so a hostile file costs a bounded amount of work: a PDF is read page by page
// until the page, text or time budget is spent; a .docx is a zip archive of which only the main
// document part is decompressed, and only up to a fixed uncompressed size (a zip bomb stops there).
#include <cstddef>
#include <string>
#include <string_view>

namespace sagewell::sources {

struct DocumentLimits {
  std::size_t max_pages = 300;               // PDF pages read
  std::size_t max_text_bytes = 4 << 20;      // text kept; the rest is cut off
  int max_milliseconds = 15'000;             // pages started after this are not read
  std::size_t max_part_bytes = 48 << 20;     // uncompressed word/document.xml
  std::size_t max_zip_entries = 5'000;       // entries of a .docx archive
};

struct DocumentText {
  bool ok = false;
  std::string text;
  std::string error;        // why nothing could be read, in plain words
  bool truncated = false;   // a limit cut the text short
  std::size_t pages = 0;    // PDF pages read
};

DocumentText pdf_text(std::string_view data, const DocumentLimits& limits = {});
DocumentText docx_text(std::string_view data, const DocumentLimits& limits = {});

// The paragraphs of a WordprocessingML part in one pass: the text of its text runs, tabs and
// breaks kept, one line per paragraph, entities decoded. At most max_bytes of text.
std::string word_xml_text(std::string_view xml, std::size_t max_bytes, bool* truncated = nullptr);

}  // namespace sagewell::sources
