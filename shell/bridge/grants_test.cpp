/*
 * Pins the application's grant table: which permission set lets the main window call each listed
 * command, and which windows and names get nothing. Lookups go through permission_for and allows,
 * both constexpr, so part of the checking happens while compiling. A change to the table's grants
 * or set ids may need a matching change here.
 */
#include "bridge/grants.h"

#include <gtest/gtest.h>

#include "app/grant_table.h"
#include "commands/command_names.h"

namespace sagewell::bridge {
namespace {

TEST(GrantTable, MainWindowHasExactlyTheShellsCommands) {
  // Pairs each command with the id of the set expected to grant it. permission_for returns the
  // first match, so listing a command in an earlier set as well would change the id and fail the
  // test.
  const std::pair<std::string_view, std::string_view> granted[] = {
      {commands::kAppInstallInfo, "sagewell-client:allow-app-install-info"},
      {commands::kAppBundleVersion, "sagewell-client:allow-app-install-info"},
      {commands::kPing, "sagewell-client:allow-ping"},
      {commands::kAppVersion, "app:default"},
      {commands::kResourceClose, "resources:default"},
      {commands::kProcessExit, "process:default"},
      {commands::kProcessRestart, "process:default"},
      {commands::kUpdaterCheck, "updater:default"},
      {commands::kUpdaterDownload, "updater:default"},
      {commands::kUpdaterInstall, "updater:default"},
      {commands::kUpdaterDownloadAndInstall, "updater:default"},
      {commands::kReportSavePdf, "sagewell-client:allow-report-save"},
      {commands::kSessionTokenRead, "sagewell-client:allow-session-token"},
      {commands::kSessionTokenStore, "sagewell-client:allow-session-token"},
      {commands::kSessionTokenRemove, "sagewell-client:allow-session-token"},
  };
  for (const auto& [command, permission] : granted) {
    EXPECT_EQ(app::kGrantTable.permission_for("main", command), permission) << command;
  }
}

TEST(GrantTable, RefusesOtherWindowsAndUnlistedCommands) {
  EXPECT_FALSE(app::kGrantTable.allows("other", commands::kPing));
  EXPECT_FALSE(app::kGrantTable.allows("", commands::kPing));
  // Window labels are compared exactly, including case.
  EXPECT_FALSE(app::kGrantTable.allows("Main", commands::kPing));
  EXPECT_FALSE(app::kGrantTable.allows("other", commands::kUpdaterDownloadAndInstall));
  EXPECT_FALSE(app::kGrantTable.allows("other", commands::kSessionTokenRead));
  EXPECT_FALSE(app::kGrantTable.allows("", commands::kSessionTokenStore));
  // Near misses of granted names: a trailing blank, a different capital, a bare prefix, another
  // separator. Names match as whole strings, with no trimming and no patterns.
  for (const std::string_view command :
       {"window:set_title", "window:close", "fs:read", "ping ", "", "App_install_info",
        "updater:check ", "updater:", "plugin:updater|check"}) {
    EXPECT_FALSE(app::kGrantTable.allows("main", command)) << command;
  }
}

// The lookup is constant data evaluated at compile time.
static_assert(app::kGrantTable.allows("main", "ping"));
// If a grant made this true, the build would stop before any test runs.
static_assert(!app::kGrantTable.allows("main", "window:close"));

}  // namespace
}  // namespace sagewell::bridge
