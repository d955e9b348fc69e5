/*
 * Turns the bytes of PDF and Word files into plain text while keeping the work bounded. pdf_text
 * lets poppler open the document and gathers text page by page under one process-wide lock.
 * docx_text uses libzip to unpack the main document part into memory, then hands it to
 * word_xml_text, a single forward scan that relies on the small tag and entity helpers above it.
 * Both readers leave ok false and fill error when no text comes out; a limit that still leaves
 * some text sets truncated with ok true.
 */
#include "sources/document_text.h"

#include <zip.h>

#include <chrono>
#include <memory>
#include <mutex>
#include <poppler/cpp/poppler-document.h>
#include <poppler/cpp/poppler-global.h>
#include <poppler/cpp/poppler-page.h>

namespace sagewell::sources {
namespace {

using Clock = std::chrono::steady_clock;

// Appends a code point as UTF-8 (nothing for values outside Unicode or surrogates).
void append_utf8(std::string& out, unsigned long cp) {
  if (cp == 0 || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return;
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xC0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    // For example U+20AC (the euro sign) gives 0xE0 | 0x2, 0x80 | 0x02 and 0x80 | 0x2C, the bytes
    // E2 82 AC.
    out += static_cast<char>(0xE0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (cp >> 18));
    out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
}

// Decodes the XML entity starting at text[at] == '&'; returns how many bytes it took (0 when it
// is not a known entity, and then the '&' is kept as it is).
std::size_t decode_entity(std::string_view text, std::size_t at, std::string& out) {
  const auto semi = text.find(';', at);
  // At most eleven characters may stand between '&' and ';', so a stray '&' in running text is not
  // paired with a distant semicolon. A hexadecimal reference therefore has nine digits at most.
  if (semi == std::string_view::npos || semi - at > 12) return 0;
  const auto name = text.substr(at + 1, semi - at - 1);
  if (name == "amp") out += '&';
  else if (name == "lt") out += '<';
  else if (name == "gt") out += '>';
  else if (name == "quot") out += '"';
  else if (name == "apos") out += '\'';
  else if (name.size() > 1 && name[0] == '#') {
    const bool hex = name[1] == 'x' || name[1] == 'X';
    const auto digits = name.substr(hex ? 2 : 1);
    if (digits.empty()) return 0;
    unsigned long cp = 0;
    for (char c : digits) {
      int d = c >= '0' && c <= '9' ? c - '0'
              : hex && c >= 'a' && c <= 'f' ? c - 'a' + 10
              : hex && c >= 'A' && c <= 'F' ? c - 'A' + 10 : -1;
      // Nothing has been appended yet, so returning 0 lets the caller copy the malformed reference
      // as ordinary text.
      if (d < 0) return 0;
      cp = cp * (hex ? 16 : 10) + static_cast<unsigned long>(d);
    }
    // A well-formed reference to a value that append_utf8 rejects, such as &#0;, still counts as
    // used, so it disappears from the text.
    append_utf8(out, cp);
  } else {
    return 0;
  }
  return semi - at + 1;
}

// The local name of a tag ("w:t" -> "t"), from the text after '<' (and after '/' for an end tag).
std::string_view local_name(std::string_view tag) {
  std::size_t end = 0;
  // Stopping at the first blank keeps attributes out of the name; otherwise the colon in xml:space
  // could be taken for the prefix separator.
  while (end < tag.size() && tag[end] != ' ' && tag[end] != '/' && tag[end] != '>' && tag[end] != '\t' &&
         tag[end] != '\r' && tag[end] != '\n') {
    ++end;
  }
  auto name = tag.substr(0, end);
  const auto colon = name.find(':');
  return colon == std::string_view::npos ? name : name.substr(colon + 1);
}

// Where the tag that starts at xml[at] == '<' ends (just past '>'), skipping quoted values.
std::size_t tag_end(std::string_view xml, std::size_t at) {
  char quote = 0;
  for (std::size_t i = at + 1; i < xml.size(); ++i) {
    const char c = xml[i];
    if (quote) {
      if (c == quote) quote = 0;
    } else if (c == '"' || c == '\'') {
      quote = c;
    } else if (c == '>') {
      return i + 1;
    }
  }
  // No closing '>' was found; the caller ends its scan on this value.
  return std::string_view::npos;
}

// Removes ASCII blanks only. These bytes cannot occur inside a multi-byte UTF-8 character, so none
// is split, and a non-breaking space stays.
void drop_trailing_blanks(std::string& text) {
  while (!text.empty() && std::string_view(" \t\n\r\f\v").find(text.back()) != std::string_view::npos) {
    text.pop_back();
  }
}

// Poppler reports damaged files on stderr; the caller gets its own error instead.
void quiet_poppler() {
  // The handler is global to poppler and pdf_text calls this before taking its lock, so call_once
  // is what keeps simultaneous first calls from setting it together.
  static std::once_flag once;
  std::call_once(once, [] { poppler::set_debug_error_function([](const std::string&, void*) {}, nullptr); });
}

}  // namespace

// Alternates between tags, which only change the state or add a tab or newline, and the text
// between them, which is copied only inside a "t" element. Deleted text, field codes and
// indentation sit in other elements and so drop out.
std::string word_xml_text(std::string_view xml, std::size_t max_bytes, bool* truncated) {
  std::string out;
  bool in_text = false;
  bool in_tab_stops = false;  // <w:tabs> in paragraph properties defines tab stops, not text
  bool cut = false;
  std::size_t at = 0;
  while (at < xml.size() && !cut) {
    if (xml[at] == '<') {
      const auto end = tag_end(xml, at);
      // An unclosed tag ends the scan with the text gathered so far; this does not count as
      // truncation.
      if (end == std::string_view::npos) break;
      // Strips the angle brackets: for "<w:t>" at 0, end is 5 and the slice is the 3 bytes "w:t".
      // For "<>" it is empty, hence the empty checks below.
      const auto tag = xml.substr(at + 1, end - at - 2);
      const bool closing = !tag.empty() && tag[0] == '/';
      const bool self_closing = !tag.empty() && tag.back() == '/';
      const auto name = local_name(closing ? tag.substr(1) : tag);
      if (name == "t") {
        // A self-closing <w:t/> has no end tag to switch the flag off again, so it must not switch
        // it on.
        in_text = !closing && !self_closing;
      } else if (name == "tabs") {
        in_tab_stops = !closing && !self_closing;
      } else if (!closing && name == "tab" && !in_tab_stops) {
        out += '\t';
      } else if (!closing && (name == "br" || name == "cr")) {
        out += '\n';
      } else if (closing && name == "p") {
        // The trim also removes the newline of the paragraph before, so empty paragraphs leave no
        // blank lines: "a\n" becomes "a" and then "a\n" again. Text that starts with empty
        // paragraphs gets no leading newline.
        drop_trailing_blanks(out);
        if (!out.empty()) out += '\n';
      }
      at = end;
      continue;
    }
    const auto next = xml.find('<', at);
    const auto run_end = next == std::string_view::npos ? xml.size() : next;
    if (in_text) {
      for (std::size_t i = at; i < run_end; ++i) {
        if (xml[i] == '&') {
          if (const auto used = decode_entity(xml, i, out)) {
            // The loop adds the last step itself: "&amp;" uses 5 bytes, so i moves by 4 here and
            // by 1 in the loop header.
            i += used - 1;
            continue;
          }
        }
        out += xml[i];
      }
    }
    at = run_end;
    // Checked after a whole run, so out may briefly exceed the limit by that run. Text of exactly
    // max_bytes is not marked as cut.
    if (out.size() > max_bytes) {
      out.resize(max_bytes);
      cut = true;
    }
  }
  drop_trailing_blanks(out);
  if (truncated) *truncated = cut;
  return out;
}

DocumentText pdf_text(std::string_view data, const DocumentLimits& limits) {
  DocumentText out;
  // Poppler takes the length as an int, so this keeps the cast below in range.
  if (data.size() > static_cast<std::size_t>(INT32_MAX)) {
    out.error = "the PDF file is too large to read";
    return out;
  }
  quiet_poppler();
  // One document at a time: poppler keeps process-wide state, and this bounds the processor time
  // uploads can take together.
  static std::mutex one_at_a_time;
  std::lock_guard lock(one_at_a_time);
  // The clock starts once the lock is held, so waiting for another document does not use up this
  // one's time.
  const auto deadline = Clock::now() + std::chrono::milliseconds(limits.max_milliseconds);
  // Poppler reads from the caller's buffer without taking ownership, so data must stay valid until
  // doc is destroyed at the end of this function.
  std::unique_ptr<poppler::document> doc(
      poppler::document::load_from_raw_data(data.data(), static_cast<int>(data.size())));
  if (!doc) {
    out.error = "this is not a readable PDF file";
    return out;
  }
  if (doc->is_locked()) {
    out.error = "the PDF file is protected by a password";
    return out;
  }
  const int count = doc->pages();
  for (int i = 0; i < count; ++i) {
    // Tested before a page is started, so a page already under way is not interrupted. A document
    // with exactly max_pages pages ends the loop normally and is not marked truncated.
    if (out.pages == limits.max_pages || Clock::now() >= deadline) {
      out.truncated = true;
      break;
    }
    std::unique_ptr<poppler::page> page(doc->create_page(i));
    // Counted before the null check, so pages that cannot be opened use up the page budget as
    // well.
    ++out.pages;
    if (!page) continue;
    const auto bytes = page->text().to_utf8();
    std::string text(bytes.begin(), bytes.end());
    drop_trailing_blanks(text);
    if (text.empty()) continue;
    if (!out.text.empty()) out.text += "\n\n";
    out.text += text;
    if (out.text.size() > limits.max_text_bytes) {
      out.text.resize(limits.max_text_bytes);
      out.truncated = true;
      break;
    }
  }
  if (out.text.empty()) {
    // Truncation is tested before the scan message, because with pages left unread it is not known
    // that the whole file lacks text.
    out.error = count == 0        ? "the PDF file has no pages"
                : out.truncated ? "no text could be read from the PDF file within the limits"
                                : "the PDF file holds no text (a scan needs text recognition first)";
    return out;
  }
  out.ok = true;
  return out;
}

DocumentText docx_text(std::string_view data, const DocumentLimits& limits) {
  DocumentText out;
  zip_error_t error;
  zip_error_init(&error);
  // The 0 tells libzip not to free the buffer: it stays the caller's and must outlive the archive.
  zip_source_t* source = zip_source_buffer_create(data.data(), data.size(), 0, &error);
  if (!source) {
    zip_error_fini(&error);
    out.error = "cannot read the file";
    return out;
  }
  std::unique_ptr<zip_t, decltype(&zip_discard)> archive(zip_open_from_source(source, ZIP_RDONLY, &error),
                                                         zip_discard);
  zip_error_fini(&error);
  if (!archive) {
    // An opened archive owns its source, but after a failed open the source still belongs to this
    // function and would leak without this call.
    zip_source_free(source);
    out.error = "this is not a Word (.docx) file";
    return out;
  }
  if (zip_get_num_entries(archive.get(), 0) > static_cast<zip_int64_t>(limits.max_zip_entries)) {
    out.error = "the Word file has too many parts";
    return out;
  }
  const auto index = zip_name_locate(archive.get(), "word/document.xml", 0);
  zip_stat_t stat;
  zip_stat_init(&stat);
  if (index < 0 || zip_stat_index(archive.get(), static_cast<zip_uint64_t>(index), 0, &stat) != 0) {
    out.error = "this is not a Word (.docx) file: it has no document part";
    return out;
  }
  // A stat field means something only when its bit is set in valid, hence the mask before the
  // comparison here and for the size below.
  if ((stat.valid & ZIP_STAT_ENCRYPTION_METHOD) && stat.encryption_method != ZIP_EM_NONE) {
    out.error = "the Word file is encrypted";
    return out;
  }
  const auto too_large = "the Word file's text is larger than " + std::to_string(limits.max_part_bytes >> 20) +
                         " MiB uncompressed";
  // Refuses early, before any decompression, when the archive itself states a size over the limit.
  if ((stat.valid & ZIP_STAT_SIZE) && stat.size > limits.max_part_bytes) {
    out.error = too_large;
    return out;
  }
  // Declared after archive so that it is destroyed first: the entry must be closed while its
  // archive is still open.
  std::unique_ptr<zip_file_t, decltype(&zip_fclose)> part(
      zip_fopen_index(archive.get(), static_cast<zip_uint64_t>(index), 0), zip_fclose);
  if (!part) {
    out.error = "cannot read the Word file's document part";
    return out;
  }
  // The stated size is not trusted: reading stops at the limit whatever the archive claims.
  std::string xml;
  char buffer[64 * 1024];
  while (true) {
    const auto n = zip_fread(part.get(), buffer, sizeof buffer);
    if (n < 0) {
      out.error = "the Word file is damaged";
      return out;
    }
    if (n == 0) break;
    // Checked before appending, so xml does not grow past max_part_bytes; at most one extra 64 KiB
    // buffer is decompressed.
    if (xml.size() + static_cast<std::size_t>(n) > limits.max_part_bytes) {
      out.error = too_large;
      return out;
    }
    xml.append(buffer, static_cast<std::size_t>(n));
  }
  out.text = word_xml_text(xml, limits.max_text_bytes, &out.truncated);
  if (out.text.empty()) {
    out.error = "the Word file holds no text";
    return out;
  }
  out.ok = true;
  return out;
}

}  // namespace sagewell::sources
