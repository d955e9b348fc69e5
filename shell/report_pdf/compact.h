// Makes a printed report's PDF small. The print engine embeds every font it
// draws with whole, once per use, so a few-page report carries megabytes of
// the same font files. Identical embedded fonts are kept once, and each is cut
// down to the glyphs the document's fonts use (ids kept, text stays
// selectable: the text mapping is untouched).
#pragma once

#include <set>
#include <string>
#include <string_view>

namespace sagewell::report_pdf {

// The smaller file, or `pdf` unchanged when it is not of the form the print
// engine writes or nothing could be gained.
std::string compact_report_pdf(std::string_view pdf);

// The glyph ids named by a CID font's /W array, "[c [w1 w2 ...] cfirst clast w ...]".
std::set<unsigned> glyphs_of_widths(std::string_view array);

}  // namespace sagewell::report_pdf
