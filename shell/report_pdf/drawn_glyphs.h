// The glyph ids a PDF's pages draw with each of its fonts, read from the page
// and form content streams. The print engine's own width arrays leave out some
// glyphs it draws, so they cannot tell which glyphs a font subset must keep.
#pragma once

#include <map>
#include <optional>
#include <set>

#include "report_pdf/pdf_file.h"

namespace sagewell::report_pdf {

// Font object number -> two-byte codes drawn with it (glyph ids for Identity-H
// fonts). Null when a page holds something this reader does not follow.
std::optional<std::map<int, std::set<unsigned>>> drawn_glyphs(const PdfFile& file);

}  // namespace sagewell::report_pdf
