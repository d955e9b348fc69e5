// report_save_pdf: prints the page's report document to a PDF file the user
// picks. The file appears only complete: the PDF is written beside the target
// under a hidden name and renamed into place once the print succeeded.
#pragma once

#include <cstddef>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>

#include "bridge/command_registry.h"

namespace sagewell::commands {

// What the save dialog gave: a path, a dismissal, or no dialog at all.
struct SaveChoice {
  enum class Kind { kPath, kCancelled, kUnavailable };
  Kind kind = Kind::kCancelled;
  std::filesystem::path path{};
};

// Failure text of a print, or none when it worked.
using PrintDone = std::function<void(std::optional<std::string> error)>;

// The platform's part: the dialogs and the web engine's printing.
struct ReportOutput {
  std::function<void(std::string suggested_name, std::function<void(SaveChoice)> done)>
      choose_save_path;
  std::function<void(std::string html, std::filesystem::path file, PrintDone done)> print_to_pdf;
  // Fallback when no save dialog can be shown: the print dialog, where the
  // user may also choose to save as PDF.
  std::function<void(std::string html, PrintDone done)> print_with_dialog;
};

inline constexpr std::size_t kMaxReportDocumentBytes = 24u * 1024u * 1024u;

// A bare file name ending in ".pdf": no folders, no control characters.
std::string safe_pdf_file_name(std::string_view requested);

void register_report_commands(bridge::CommandRegistry& registry, ReportOutput output);

}  // namespace sagewell::commands
