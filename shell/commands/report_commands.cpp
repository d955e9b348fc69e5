/*
 * Turns an HTML report into a PDF at a path the user picks. The handler checks its arguments,
 * derives a suggested file name and then goes on in callbacks: the save dialog's choice leads to a
 * refusal, to the print dialog or to a print into a partial file. That partial file is checked,
 * compacted and renamed over the target, in this order, so the target name never shows an
 * unfinished report. Any failure on the way removes the partial file and answers with an error.
 */
#include "commands/report_commands.h"

#include <cstdio>
#include <fstream>
#include <iterator>
#include <memory>
#include <random>
#include <string>
#include <system_error>
#include <utility>

#include "commands/command_names.h"
#include "report_pdf/compact.h"

namespace sagewell::commands {
namespace {

namespace fs = std::filesystem;

constexpr std::string_view kDefaultName = "sagewell-report.pdf";

// Compares without regard to ASCII case: "REPORT.PDF" has the tail ".PDF", which is lowered to
// ".pdf". The length check must come first, since the subtraction would wrap around for shorter
// names.
bool ends_with_pdf(std::string_view name) {
  if (name.size() < 4) return false;
  std::string tail(name.substr(name.size() - 4));
  for (char& c : tail) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c);
  return tail == ".pdf";
}

// A hidden name beside the target that no other save picks at the same time.
fs::path partial_path_for(const fs::path& target) {
  std::random_device device;
  std::uniform_int_distribution<unsigned> digits(0, 0xFFFFFF);
  char suffix[16];
  // Always six hex digits: 255 turns "report.pdf" into ".report.pdf.0000ff.partial". Keeping it in
  // the target's own folder matters because a rename cannot move a file across file systems.
  std::snprintf(suffix, sizeof suffix, "%06x", digits(device));
  return target.parent_path() /
         ("." + target.filename().string() + "." + suffix + ".partial");
}

bool looks_like_pdf(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  char magic[5] = {};
  in.read(magic, 5);
  // A file that cannot be opened or is shorter than five bytes gives a smaller count and is
  // refused too.
  return in.gcount() == 5 && std::string_view(magic, 5) == "%PDF-";
}

// The print engine embeds whole fonts, once per use: keep each once, cut to
// the glyphs drawn. A file that cannot be compacted is kept as printed.
void compact_pdf_file(const fs::path& file) {
  std::string pdf;
  {
    std::ifstream in(file, std::ios::binary);
    pdf.assign(std::istreambuf_iterator<char>(in), {});
    // Opening a missing or unreadable file sets the fail state without end-of-file, and the
    // printed file is then left alone.
    if (!in && !in.eof()) return;
  }
  const std::string compact = report_pdf::compact_report_pdf(pdf);
  // Without a gain in size there is nothing worth replacing.
  if (compact.size() >= pdf.size()) return;
  // Written beside it and renamed over it, so a full disk leaves the printed file whole.
  fs::path smaller = file;
  smaller += ".compact";
  std::ofstream out(smaller, std::ios::binary | std::ios::trunc);
  out << compact;
  // Closing flushes the buffer, so a write that fails late shows in the state of `out` before the
  // rename is decided.
  out.close();
  std::error_code failed;
  // The printed file's permissions carry over (the program's own files are owner-only, a saved
  // report is not).
  if (out) fs::permissions(smaller, fs::status(file).permissions(), failed);
  if (out && !failed) fs::rename(smaller, file, failed);
  // Drops the half-made copy. Nothing is reported, because the printed file is still in place and
  // valid as a report.
  if (!out || failed) fs::remove(smaller, failed);
}

nlohmann::ordered_json not_saved() { return {{"saved", false}}; }

}  // namespace

// The folder part goes first, then control characters, then leading dots and blanks, so that a
// hidden name cannot result: "../../etc/passwd" becomes "passwd" and then "passwd.pdf".
std::string safe_pdf_file_name(std::string_view requested) {
  const auto slash = requested.find_last_of("/\\");
  std::string name(slash == std::string_view::npos ? requested : requested.substr(slash + 1));
  std::erase_if(name, [](char c) { return static_cast<unsigned char>(c) < 0x20 || c == 0x7f; });
  while (!name.empty() && (name.front() == '.' || name.front() == ' ')) name.erase(0, 1);
  // Cut before the ending is added, so 300 letters give 120 plus ".pdf", 124 bytes in all.
  if (name.size() > 120) name.resize(120);
  if (name.empty() || name == ".pdf") return std::string(kDefaultName);
  return ends_with_pdf(name) ? name : name + ".pdf";
}

void register_report_commands(bridge::CommandRegistry& registry, ReportOutput output) {
  // Shared with the handler and the pending dialog callback, so the platform functions live as
  // long as either needs them.
  auto shared = std::make_shared<const ReportOutput>(std::move(output));
  registry.add(std::string(kReportSavePdf), [shared](const nlohmann::json& args,
                                                     const bridge::Respond& respond) {
    const auto html = args.find("html");
    // The type test must stand before the reads, as `get_ref` throws for a value that is not a
    // string.
    if (html == args.end() || !html->is_string() || html->get_ref<const std::string&>().empty() ||
        html->get_ref<const std::string&>().size() > kMaxReportDocumentBytes) {
      return respond(bridge::invalid_argument(kReportSavePdf, "html",
                                              "a non-empty HTML document of at most 24 MiB"));
    }
    const auto name = args.find("fileName");
    if (name != args.end() && !name->is_string()) {
      return respond(bridge::invalid_argument(kReportSavePdf, "fileName", "a text"));
    }
    const std::string file_name =
        safe_pdf_file_name(name == args.end() ? "" : name->get_ref<const std::string&>());
    std::string document = html->get<std::string>();

    // The callback owns the document and a copy of `respond`, so it does not depend on `args`
    // still existing when the user answers.
    shared->choose_save_path(file_name, [shared, respond, document = std::move(document)](
                                            SaveChoice choice) mutable {
      if (choice.kind == SaveChoice::Kind::kCancelled) return respond(not_saved());
      if (choice.kind == SaveChoice::Kind::kUnavailable) {
        return shared->print_with_dialog(std::move(document),
                                         [respond](std::optional<std::string> error) {
                                           if (error) {
                                             return respond(bridge::CommandError{
                                                 "The print dialog could not be opened: " +
                                                 *error});
                                           }
                                           respond(nlohmann::ordered_json{
                                               {"saved", false}, {"printDialog", true}});
                                         });
      }
      const fs::path target = choice.path;
      const fs::path partial = partial_path_for(target);
      shared->print_to_pdf(
          std::move(document), partial, [respond, target, partial](std::optional<std::string> error) {
            std::error_code ignored;
            // From here each step runs only while `error` is empty, and a printer that reports
            // success is still held to the file it left.
            if (!error && !looks_like_pdf(partial)) error = "the printer wrote no PDF";
            if (!error) compact_pdf_file(partial);
            if (!error) {
              std::error_code renamed;
              fs::rename(partial, target, renamed);
              if (!renamed) {
                return respond(nlohmann::ordered_json{{"saved", true}, {"path", target.string()}});
              }
              error = renamed.message();
            }
            // Reached only after a failure, since a successful rename has already answered and
            // returned.
            fs::remove(partial, ignored);
            respond(bridge::CommandError{"The PDF could not be saved to " + target.string() +
                                         ": " + *error});
          });
    });
  });
}

}  // namespace sagewell::commands
