/*
 * Builds small PDF and Word files as byte strings. make_pdf lists its numbered objects first, then
 * writes them out while noting where each begins, because the closing cross-reference table needs
 * those positions. For Word, word_document_xml produces the main XML part and make_docx packs it
 * with two fixed parts through libzip, using a temporary file that is read back and then removed.
 */
#include "testing/document_fixtures.h"

#include <zip.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <unistd.h>

namespace sagewell::testing {
namespace {

std::string pdf_escaped(const std::string& text) {
  std::string out;
  for (char c : text) {
    // Parentheses delimit a PDF string and a backslash starts an escape, so each gets a backslash
    // in front: a(b) becomes a\(b\).
    if (c == '(' || c == ')' || c == '\\') out += '\\';
    out += c;
  }
  return out;
}

std::string xml_escaped(const std::string& text) {
  std::string out;
  for (char c : text) {
    // Quotes stay as they are because the result goes into element text, not into an attribute.
    // Input is read character by character, so the ampersand of an inserted entity is not escaped
    // again.
    if (c == '&') out += "&amp;";
    else if (c == '<') out += "&lt;";
    else if (c == '>') out += "&gt;";
    else out += c;
  }
  return out;
}

}  // namespace

std::string make_pdf(const std::vector<std::string>& page_texts) {
  // Objects: 1 catalog, 2 page tree, 3 font, then a page and its content stream per text.
  std::vector<std::string> objects;
  std::string kids;
  // Page i is object 4 + 2i and its content stream 5 + 2i, so two texts give "4 0 R 6 0 R ". The
  // push_back calls below must keep this order, since an object's number is its index plus one.
  for (std::size_t i = 0; i < page_texts.size(); ++i) kids += std::to_string(4 + 2 * i) + " 0 R ";
  objects.push_back("<< /Type /Catalog /Pages 2 0 R >>");
  objects.push_back("<< /Type /Pages /Kids [" + kids + "] /Count " + std::to_string(page_texts.size()) + " >>");
  objects.push_back("<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>");
  for (std::size_t i = 0; i < page_texts.size(); ++i) {
    const auto content = "BT /F1 12 Tf 72 720 Td (" + pdf_escaped(page_texts[i]) + ") Tj ET";
    objects.push_back("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Resources << /Font << /F1 3 0 R >> >> "
                      "/Contents " + std::to_string(5 + 2 * i) + " 0 R >>");
    // The length covers the content alone, without the newline before endstream: the text "Hi"
    // gives 24 + 2 + 7 = 33 bytes.
    objects.push_back("<< /Length " + std::to_string(content.size()) + " >>\nstream\n" + content + "\nendstream");
  }
  std::string out = "%PDF-1.4\n";
  std::vector<std::size_t> offsets;
  for (std::size_t i = 0; i < objects.size(); ++i) {
    // Taken before the object is appended, so it points at the object's number; the first is 9,
    // the size of the header line.
    offsets.push_back(out.size());
    out += std::to_string(i + 1) + " 0 obj\n" + objects[i] + "\nendobj\n";
  }
  const auto xref = out.size();
  // Entry 0 is the head of the free list, so one page with its five objects gives "0 6".
  out += "xref\n0 " + std::to_string(objects.size() + 1) + "\n0000000000 65535 f \n";
  for (auto offset : offsets) {
    char line[32];
    // A cross-reference entry must be exactly 20 bytes, and the space before the newline fills it
    // up.
    std::snprintf(line, sizeof line, "%010zu 00000 n \n", offset);
    out += line;
  }
  out += "trailer\n<< /Size " + std::to_string(objects.size() + 1) + " /Root 1 0 R >>\nstartxref\n" +
         std::to_string(xref) + "\n%%EOF\n";
  return out;
}

std::string word_document_xml(const std::vector<std::string>& paragraphs) {
  std::string body;
  for (const auto& p : paragraphs) body += "<w:p><w:r><w:t xml:space=\"preserve\">" + xml_escaped(p) + "</w:t></w:r></w:p>";
  return "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
         "<w:document xmlns:w=\"http://schemas.openxmlformats.org/wordprocessingml/2006/main\"><w:body>" +
         body + "</w:body></w:document>";
}

std::string make_docx(const std::string& document_xml, bool stored) {
  char path[] = "/tmp/sagewell-docx-XXXXXX";
  // Fills in the X's of path and creates the file. libzip opens it by name, so the descriptor is
  // not needed.
  const int fd = ::mkstemp(path);
  if (fd < 0) throw std::runtime_error("cannot create a temporary file");
  ::close(fd);
  int error = 0;
  zip_t* archive = zip_open(path, ZIP_TRUNCATE, &error);
  if (!archive) throw std::runtime_error("cannot create a zip archive");
  const std::vector<std::pair<std::string, std::string>> parts = {
      {"[Content_Types].xml",
       "<?xml version=\"1.0\"?><Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\">"
       "<Default Extension=\"xml\" ContentType=\"application/xml\"/></Types>"},
      {"_rels/.rels",
       "<?xml version=\"1.0\"?><Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
       "<Relationship Id=\"rId1\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/"
       "officeDocument\" Target=\"word/document.xml\"/></Relationships>"},
      {"word/document.xml", document_xml},
  };
  for (const auto& [name, data] : parts) {
    // The final 0 leaves the buffer with the caller, and libzip reads it only in zip_close, so
    // parts must live until then.
    zip_source_t* source = zip_source_buffer(archive, data.data(), data.size(), 0);
    const auto index = zip_file_add(archive, name.c_str(), source, ZIP_FL_ENC_UTF_8);
    if (index < 0) {
      // The archive takes over a source only when the add succeeds; after a failure it must be
      // freed here.
      zip_source_free(source);
      zip_discard(archive);
      throw std::runtime_error("cannot add a part to the zip archive");
    }
    if (stored) zip_set_file_compression(archive, static_cast<zip_uint64_t>(index), ZIP_CM_STORE, 0);
  }
  if (zip_close(archive) != 0) throw std::runtime_error("cannot write the zip archive");
  std::ifstream in(path, std::ios::binary);
  std::ostringstream data;
  data << in.rdbuf();
  std::filesystem::remove(path);
  return data.str();
}

}  // namespace sagewell::testing
