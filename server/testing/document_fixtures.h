#pragma once
// Small real PDF and Word files made on the spot, for the tests and the fuzzers' seeds.
#include <string>
#include <vector>

namespace sagewell::testing {

// A valid PDF with one page per text, each set in Helvetica (ASCII text, one line per page).
std::string make_pdf(const std::vector<std::string>& page_texts);

// A .docx archive holding the given word/document.xml and the parts Word expects beside it.
// `stored` keeps the parts uncompressed.
std::string make_docx(const std::string& document_xml, bool stored = false);

// A WordprocessingML body with one paragraph per text.
std::string word_document_xml(const std::vector<std::string>& paragraphs);

}  // namespace sagewell::testing
