// Which commands the interface may call, resolved at compile time from
// permission sets. Only commands the shell actually has are granted, and only
// to the window "main".
#pragma once

#include <string_view>

#include "app/config.h"
#include "bridge/grants.h"
#include "commands/command_names.h"

namespace sagewell::app {

namespace grant_data {
inline constexpr std::string_view kAppMetadata[] = {commands::kAppVersion};
inline constexpr std::string_view kResources[] = {commands::kResourceClose};
inline constexpr std::string_view kProcess[] = {commands::kProcessExit,
                                                commands::kProcessRestart};
inline constexpr std::string_view kUpdater[] = {
    commands::kUpdaterCheck, commands::kUpdaterDownload, commands::kUpdaterInstall,
    commands::kUpdaterDownloadAndInstall};
inline constexpr std::string_view kInstallInfo[] = {commands::kAppInstallInfo,
                                                    commands::kAppBundleVersion};
inline constexpr std::string_view kPing[] = {commands::kPing};
inline constexpr std::string_view kReportSave[] = {commands::kReportSavePdf};
inline constexpr std::string_view kSessionToken[] = {
    commands::kSessionTokenRead, commands::kSessionTokenStore, commands::kSessionTokenRemove};

// The program's own sets are registered under the package name.
inline constexpr bridge::PermissionSet kMainWindowSets[] = {
    {"app:default", kAppMetadata},
    {"resources:default", kResources},
    {"process:default", kProcess},
    {"updater:default", kUpdater},
    {"sagewell-client:allow-app-install-info", kInstallInfo},
    {"sagewell-client:allow-ping", kPing},
    {"sagewell-client:allow-report-save", kReportSave},
    {"sagewell-client:allow-session-token", kSessionToken},
};
static_assert(kMainWindowSets[4].id.starts_with(kPackageName));
static_assert(kMainWindowSets[5].id.starts_with(kPackageName));
static_assert(kMainWindowSets[6].id.starts_with(kPackageName));
static_assert(kMainWindowSets[7].id.starts_with(kPackageName));

inline constexpr bridge::WindowGrant kGrants[] = {{kMainWindow.label, kMainWindowSets}};
}  // namespace grant_data

inline constexpr bridge::GrantTable kGrantTable{grant_data::kGrants};

}  // namespace sagewell::app
