// Cuts an embedded TrueType font down to the glyphs a document uses, keeping
// every glyph id where it was so that text drawn with the full font still
// draws with the subset.
#pragma once

#include <optional>
#include <set>
#include <string>
#include <string_view>

namespace sagewell::report_pdf {

// Null when the bytes are not a font HarfBuzz can subset.
std::optional<std::string> subset_truetype(std::string_view font, const std::set<unsigned>& glyphs);

}  // namespace sagewell::report_pdf
