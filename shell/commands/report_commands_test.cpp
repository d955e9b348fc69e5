/*
 * Runs the report command against a fake platform and a temporary folder of its own. The fake
 * dialog and printers record what they were given and answer at once from members that each test
 * sets beforehand, so a whole save finishes inside one `call`. The tests then look at the answer,
 * at the recorded values and at the number of files left in the folder. A separate test covers the
 * file name rules without the fixture.
 */
#include "commands/report_commands.h"

#include <gtest/gtest.h>

#include <fstream>
#include <optional>
#include <string>

#include "bridge/command_registry.h"
#include "commands/command_names.h"

namespace sagewell::commands {
namespace {

namespace fs = std::filesystem;

class ReportCommands : public ::testing::Test {
 protected:
  // The test's name is part of the folder name, which keeps the cases apart. Clearing the folder
  // first removes what an aborted earlier run may have left there.
  ReportCommands() : folder_(fs::temp_directory_path() / ("report-save-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) + "-" + ::testing::UnitTest::GetInstance()->current_test_info()->name())) {
    fs::remove_all(folder_);
    fs::create_directories(folder_);
    register_report_commands(
        registry_,
        {.choose_save_path =
             [this](std::string name, std::function<void(SaveChoice)> done) {
               // Records the name as the dialog would suggest it, after the command has cleaned
               // it.
               suggested_ = name;
               done(choice_);
             },
         .print_to_pdf =
             [this](std::string html, fs::path file, PrintDone done) {
               printed_ = html;
               partial_ = file;
               // The temporary stream is destroyed at the end of this statement, so the content is
               // on disk before `done` makes the command inspect the file. The file is written
               // even when `print_error_` is set, which imitates a print that fails halfway.
               if (write_) std::ofstream(file, std::ios::binary) << write_content_;
               done(print_error_);
             },
         .print_with_dialog =
             [this](std::string html, PrintDone done) {
               dialog_html_ = html;
               done(std::nullopt);
             }});
  }
  ~ReportCommands() override { fs::remove_all(folder_); }

  bridge::CommandOutcome call(const nlohmann::json& args) {
    // Stays empty if the command never responds, which the check below reports.
    std::optional<bridge::CommandOutcome> outcome;
    (*registry_.find(kReportSavePdf))(args, [&](bridge::CommandOutcome o) { outcome = std::move(o); });
    EXPECT_TRUE(outcome.has_value());
    return outcome.value_or(bridge::CommandError{"no answer"});
  }

  // Gives an empty text for a successful answer, so a search for an expected message fails instead
  // of throwing.
  static std::string error_of(const bridge::CommandOutcome& outcome) {
    const auto* error = std::get_if<bridge::CommandError>(&outcome);
    return error ? error->message : "";
  }

  // Counts hidden names as well, so a forgotten ".partial" or ".compact" file makes a test fail.
  size_t files_in_folder() const {
    return static_cast<size_t>(std::distance(fs::directory_iterator(folder_), fs::directory_iterator()));
  }

  fs::path folder_;
  bridge::CommandRegistry registry_;
  SaveChoice choice_{};
  std::string suggested_;
  std::string printed_;
  std::string dialog_html_;
  fs::path partial_;
  bool write_ = true;
  // Begins with the five bytes "%PDF-" that the command looks for; a test replaces it to act as a
  // printer that wrote something else.
  std::string write_content_ = "%PDF-1.5 report";
  std::optional<std::string> print_error_;
};

TEST_F(ReportCommands, PrintsBesideTheTargetAndRenamesIntoPlace) {
  choice_ = {SaveChoice::Kind::kPath, folder_ / "report.pdf"};
  const auto outcome = call({{"html", "<p>x</p>"}, {"fileName", "open-a-bakery.pdf"}});
  ASSERT_TRUE(std::holds_alternative<nlohmann::ordered_json>(outcome)) << error_of(outcome);
  const auto& value = std::get<nlohmann::ordered_json>(outcome);
  EXPECT_EQ(value["saved"], true);
  EXPECT_EQ(value["path"], (folder_ / "report.pdf").string());
  EXPECT_EQ(suggested_, "open-a-bakery.pdf");
  EXPECT_EQ(printed_, "<p>x</p>");
  // The partial file must share the target's folder but not its name, and must be gone after the
  // rename. The count of one shows that only the finished report remains.
  EXPECT_EQ(partial_.parent_path(), folder_);
  EXPECT_NE(partial_.filename(), "report.pdf");
  EXPECT_FALSE(fs::exists(partial_));
  EXPECT_EQ(files_in_folder(), 1u);
}

TEST_F(ReportCommands, CancelledDialogWritesNothing) {
  choice_ = {SaveChoice::Kind::kCancelled, {}};
  const auto outcome = call({{"html", "<p>x</p>"}});
  EXPECT_EQ(std::get<nlohmann::ordered_json>(outcome)["saved"], false);
  // An empty `printed_` proves that the printer was not even asked.
  EXPECT_TRUE(printed_.empty());
  EXPECT_EQ(files_in_folder(), 0u);
}

TEST_F(ReportCommands, FailedOrEmptyPrintLeavesNoFile) {
  choice_ = {SaveChoice::Kind::kPath, folder_ / "report.pdf"};
  // First case: the printer writes a file and still reports an error, so the command has something
  // to clean up.
  print_error_ = "printer refused";
  EXPECT_NE(error_of(call({{"html", "<p>x</p>"}})).find("printer refused"), std::string::npos);
  EXPECT_EQ(files_in_folder(), 0u);

  // Second case: the printer reports success, but the content starts with "not a", so the check of
  // the first bytes has to catch it.
  print_error_.reset();
  write_content_ = "not a pdf";
  EXPECT_NE(error_of(call({{"html", "<p>x</p>"}})).find("the printer wrote no PDF"),
            std::string::npos);
  EXPECT_EQ(files_in_folder(), 0u);
}

TEST_F(ReportCommands, RefusedTargetLeavesNoFile) {
  // The target folder does not exist: the rename (or the print) fails.
  choice_ = {SaveChoice::Kind::kPath, folder_ / "missing" / "report.pdf"};
  // The fake printer neither writes nor succeeds, so the cleanup meets a partial file that does
  // not exist. The answer must still be the ordinary save error, and the missing folder must not
  // be created.
  write_ = false;
  print_error_ = "cannot open output file";
  EXPECT_NE(error_of(call({{"html", "<p>x</p>"}})).find("could not be saved"), std::string::npos);
  EXPECT_FALSE(fs::exists(folder_ / "missing"));
  EXPECT_EQ(files_in_folder(), 0u);
}

TEST_F(ReportCommands, WithoutSaveDialogFallsBackToThePrintDialog) {
  choice_ = {SaveChoice::Kind::kUnavailable, {}};
  const auto outcome = call({{"html", "<p>y</p>"}});
  EXPECT_EQ(std::get<nlohmann::ordered_json>(outcome)["printDialog"], true);
  // The document has to reach the fallback unchanged.
  EXPECT_EQ(dialog_html_, "<p>y</p>");
}

TEST_F(ReportCommands, RefusesBadArguments) {
  // The last entry is one byte above the limit, the fourth has good HTML but a number as file
  // name.
  for (const auto& args : {nlohmann::json::object(), nlohmann::json{{"html", ""}},
                           nlohmann::json{{"html", 3}},
                           nlohmann::json{{"html", "<p>"}, {"fileName", 7}},
                           nlohmann::json{{"html", std::string(kMaxReportDocumentBytes + 1, 'x')}}}) {
    // The text is cut to 80 characters so that a failure does not print the oversized document.
    EXPECT_NE(error_of(call(args)).find("invalid args"), std::string::npos) << args.dump().substr(0, 80);
  }
  EXPECT_TRUE(printed_.empty());
}

TEST(SafePdfFileName, KeepsOnlyABareNameEndingInPdf) {
  EXPECT_EQ(safe_pdf_file_name("open-a-bakery.pdf"), "open-a-bakery.pdf");
  EXPECT_EQ(safe_pdf_file_name("report"), "report.pdf");
  EXPECT_EQ(safe_pdf_file_name("REPORT.PDF"), "REPORT.PDF");
  EXPECT_EQ(safe_pdf_file_name("../../etc/passwd"), "passwd.pdf");
  EXPECT_EQ(safe_pdf_file_name("C:\\x\\y.pdf"), "y.pdf");
  // Only dots are left here, all of them are stripped, and the empty rest gives the default name.
  EXPECT_EQ(safe_pdf_file_name("..."), "sagewell-report.pdf");
  EXPECT_EQ(safe_pdf_file_name(""), "sagewell-report.pdf");
  EXPECT_EQ(safe_pdf_file_name(std::string("a\nb\x01.pdf")), "ab.pdf");
  EXPECT_EQ(safe_pdf_file_name(std::string(300, 'a')).size(), 124u);
}

}  // namespace
}  // namespace sagewell::commands
