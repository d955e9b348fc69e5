#pragma once
// An uploaded file on its way to a saved-data entry: written to a temporary file in the data
// folder as it arrives, then turned into text by its type.
#include <cstdio>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace sagewell::sources {

enum class UploadKind { text, html, pdf, word };

// The kind of a file by its name's extension (.txt, .md, .csv, .html/.htm, .pdf, .docx; .doc,
// which the interface's file chooser offers too, is read when it is in fact a .docx), or nothing
// for a type that is refused.
std::optional<UploadKind> upload_kind(const std::string& filename);
inline constexpr const char* kAcceptedUploads = ".txt, .md, .csv, .html, .pdf, .docx";

// A temporary file, removed when this object goes away.
class SpooledFile {
 public:
  explicit SpooledFile(const std::filesystem::path& folder);
  ~SpooledFile();
  SpooledFile(const SpooledFile&) = delete;
  SpooledFile& operator=(const SpooledFile&) = delete;

  bool write(std::string_view data);
  std::size_t size() const { return size_; }
  // Closes the file for writing and reads it back whole.
  std::string read_all();

 private:
  std::filesystem::path path_;
  std::FILE* file_ = nullptr;
  std::size_t size_ = 0;
};

struct SavedUpload {
  std::string content;
  nlohmann::json metadata;
  std::string refusal;  // set when no text could be read from the file: nothing is saved
};

// The entry made from a received file: its text, read by its kind.
SavedUpload saved_upload(const std::string& filename, const std::string& content_type,
                         UploadKind kind, SpooledFile& file);

}  // namespace sagewell::sources
