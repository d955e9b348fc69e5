/*
 * Maps a file name to a kind, spools the arriving bytes to a temporary file, and turns the
 * finished file into text plus metadata. The extension alone picks the reader, so saved_upload
 * finds out only on reading whether a PDF or Word file really is one, and reports a failure
 * through the refusal text. Writes must be finished before saved_upload reads the file.
 */
#include "sources/upload_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include "sources/document_text.h"
#include "sources/text_extract.h"

namespace sagewell::sources {

std::optional<UploadKind> upload_kind(const std::string& filename) {
  // Only the last dot counts and case is ignored, so "report.final.PDF" is a pdf; a name without a
  // dot has no kind.
  auto dot = filename.rfind('.');
  if (dot == std::string::npos) return std::nullopt;
  std::string ext = filename.substr(dot);
  std::transform(ext.begin(), ext.end(), ext.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  if (ext == ".txt" || ext == ".md" || ext == ".csv") return UploadKind::text;
  if (ext == ".html" || ext == ".htm") return UploadKind::html;
  if (ext == ".pdf") return UploadKind::pdf;
  if (ext == ".docx" || ext == ".doc") return UploadKind::word;
  return std::nullopt;
}

SpooledFile::SpooledFile(const std::filesystem::path& folder) {
  std::filesystem::create_directories(folder);
  std::string pattern = (folder / "upload-XXXXXX").string();
  // mkstemp creates the file and writes its real name over the X's in pattern, so the path is
  // taken from pattern afterwards.
  int fd = ::mkstemp(pattern.data());
  if (fd < 0) throw std::runtime_error("cannot create a temporary upload file");
  path_ = pattern;
  file_ = ::fdopen(fd, "w+b");
  // A constructor that throws never reaches the destructor, so the descriptor and the file are
  // cleaned up here.
  if (!file_) {
    ::close(fd);
    std::filesystem::remove(path_);
    throw std::runtime_error("cannot open a temporary upload file");
  }
}

SpooledFile::~SpooledFile() {
  if (file_) std::fclose(file_);
  // The error_code form keeps a failed removal from throwing out of the destructor.
  std::error_code ignored;
  std::filesystem::remove(path_, ignored);
}

bool SpooledFile::write(std::string_view data) {
  // After a short write size_ is left as it was, so it counts only chunks that were written whole.
  if (!file_ || std::fwrite(data.data(), 1, data.size(), file_) != data.size()) return false;
  size_ += data.size();
  return true;
}

std::string SpooledFile::read_all() {
  if (!file_) return {};
  // A stream open for update needs a flush or a reposition between writing and reading.
  std::fflush(file_);
  std::rewind(file_);
  std::string out(size_, '\0');
  // Shrinks the buffer to the bytes really read if the read comes up short.
  out.resize(std::fread(out.data(), 1, size_, file_));
  return out;
}

SavedUpload saved_upload(const std::string& filename, const std::string& content_type,
                         UploadKind kind, SpooledFile& file) {
  SavedUpload out;
  out.metadata = {{"source", "file_upload"},
                  {"filename", filename},
                  {"content_type", content_type},
                  {"size_bytes", file.size()},
                  {"text_extracted", true}};
  switch (kind) {
    case UploadKind::text:
      out.content = file.read_all();
      break;
    case UploadKind::html:
      out.content = html_to_text(file.read_all());
      break;
    case UploadKind::pdf:
    case UploadKind::word: {
      const auto data = file.read_all();
      auto document = kind == UploadKind::pdf ? pdf_text(data) : docx_text(data);
      if (!document.ok) {
        // The leading bytes only choose the message: they tell a file in the older format, which
        // can be saved again, from one that failed for another reason.
        const bool old_word = kind == UploadKind::word && data.rfind("\xD0\xCF\x11\xE0", 0) == 0;
        out.refusal = old_word ? "cannot read " + filename +
                                     ": the older Word format (.doc) is not read; save it as .docx or PDF"
                               : "cannot read " + filename + ": " + document.error;
        return out;
      }
      out.content = std::move(document.text);
      if (kind == UploadKind::pdf) out.metadata["pages_read"] = document.pages;
      if (document.truncated) out.metadata["truncated"] = true;
      break;
    }
  }
  return out;
}

}  // namespace sagewell::sources
