/*
 * Rebuilds a TrueType font with HarfBuzz so that it keeps only the requested glyphs and the tables
 * needed to draw them. The bytes are wrapped without copying, the subset input is filled in, and
 * the result is copied out; a failed step gives null.
 */
#include "report_pdf/font_subset.h"

#include <hb-subset.h>

#include <memory>

namespace sagewell::report_pdf {
namespace {

// Turns a HarfBuzz destroy function into a unique_ptr deleter, so each early return releases what
// was created.
template <auto Destroy>
struct Deleter {
  template <typename T>
  void operator()(T* p) const { Destroy(p); }
};
using Blob = std::unique_ptr<hb_blob_t, Deleter<hb_blob_destroy>>;
using Face = std::unique_ptr<hb_face_t, Deleter<hb_face_destroy>>;
using Input = std::unique_ptr<hb_subset_input_t, Deleter<hb_subset_input_destroy>>;

// A PDF viewer draws glyphs by id and takes advances from the PDF's own width
// array: layout tables and hinting are dead weight there.
constexpr const char* kDroppedTables[] = {"GSUB", "GPOS", "GDEF", "kern", "JSTF", "MATH",
                                          "BASE", "fpgm", "prep", "cvt ", "hdmx", "LTSH",
                                          "VDMX", "gasp", "DSIG"};

}  // namespace

std::optional<std::string> subset_truetype(std::string_view font, const std::set<unsigned>& glyphs) {
  Blob blob(hb_blob_create(font.data(), static_cast<unsigned>(font.size()),
                           HB_MEMORY_MODE_READONLY, nullptr, nullptr));
  Face face(hb_face_create(blob.get(), 0));
  // HarfBuzz returns an empty face, not a null pointer, for bytes it cannot read, so the glyph
  // count reveals them.
  if (hb_face_get_glyph_count(face.get()) == 0) return std::nullopt;
  Input input(hb_subset_input_create_or_fail());
  if (!input) return std::nullopt;
  hb_set_t* kept = hb_subset_input_glyph_set(input.get());
  hb_set_add(kept, 0);  // .notdef
  for (const unsigned glyph : glyphs) hb_set_add(kept, glyph);
  hb_set_t* dropped = hb_subset_input_set(input.get(), HB_SUBSET_SETS_DROP_TABLE_TAG);
  for (const char* tag : kDroppedTables) hb_set_add(dropped, hb_tag_from_string(tag, 4));
  // Retaining ids keeps the codes in the page content valid.
  hb_subset_input_set_flags(input.get(), HB_SUBSET_FLAGS_RETAIN_GIDS | HB_SUBSET_FLAGS_NO_HINTING);
  Face subset(hb_subset_or_fail(face.get(), input.get()));
  if (!subset) return std::nullopt;
  Blob out(hb_face_reference_blob(subset.get()));
  unsigned size = 0;
  const char* data = hb_blob_get_data(out.get(), &size);
  if (data == nullptr || size == 0) return std::nullopt;
  return std::string(data, size);
}

}  // namespace sagewell::report_pdf
