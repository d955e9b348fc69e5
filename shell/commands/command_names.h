// Names of every command the page can invoke; the grant table and the
// registrations use these same constants.
#pragma once

#include <string_view>

namespace sagewell::commands {

// The program's own commands.
inline constexpr std::string_view kAppInstallInfo = "app_install_info";
inline constexpr std::string_view kAppBundleVersion = "app_bundle_version";
inline constexpr std::string_view kPing = "ping";
inline constexpr std::string_view kReportSavePdf = "report_save_pdf";
inline constexpr std::string_view kSessionTokenRead = "session_token_read";
inline constexpr std::string_view kSessionTokenStore = "session_token_store";
inline constexpr std::string_view kSessionTokenRemove = "session_token_remove";

// Built-in facilities.
inline constexpr std::string_view kAppVersion = "app:version";
inline constexpr std::string_view kResourceClose = "resources:close";
inline constexpr std::string_view kProcessExit = "process:exit";
inline constexpr std::string_view kProcessRestart = "process:restart";

// The self-update component.
inline constexpr std::string_view kUpdaterCheck = "updater:check";
inline constexpr std::string_view kUpdaterDownload = "updater:download";
inline constexpr std::string_view kUpdaterInstall = "updater:install";
inline constexpr std::string_view kUpdaterDownloadAndInstall = "updater:download_and_install";

}  // namespace sagewell::commands
