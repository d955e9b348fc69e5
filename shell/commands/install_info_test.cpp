/*
 * Checks the install record mostly through its JSON form, and to_display_text on its own with a
 * table of byte sequences. The cases cover known, unknown and parentless paths, a copy with a
 * reason against installing, and bytes that are not valid UTF-8.
 */
#include "commands/install_info.h"

#include <gtest/gtest.h>

namespace sagewell::commands {
namespace {

TEST(InstallInfo, RecordForAKnownExecutableInKeyOrder) {
  const auto info = make_install_info("0.1.86", std::filesystem::path("/opt/sagewell/bin/app"));
  // Comparing the dumped text, not single keys, also fixes the key order. `detail` is null because
  // no reason was passed.
  EXPECT_EQ(to_json(info).dump(),
            R"({"runningVersion":"0.1.86","executablePath":"/opt/sagewell/bin/app",)"
            R"("bundlePath":"/opt/sagewell/bin","bundleVersion":"0.1.86",)"
            R"("installableBundle":true,"bundleVersionMatchesRunning":true,"detail":null})");
}

TEST(InstallInfo, UnknownExecutableLeavesBothPathsNull) {
  const auto json = to_json(make_install_info("0.1.86", std::nullopt));
  EXPECT_TRUE(json["executablePath"].is_null());
  EXPECT_TRUE(json["bundlePath"].is_null());
  EXPECT_EQ(json["bundleVersion"], "0.1.86");
  EXPECT_EQ(json["bundleVersionMatchesRunning"], true);
}

TEST(InstallInfo, PathWithoutParentFolderHasNoBundlePath) {
  const auto json = to_json(make_install_info("0.1.86", std::filesystem::path("app")));
  EXPECT_EQ(json["executablePath"], "app");
  EXPECT_TRUE(json["bundlePath"].is_null());
  // "/app" differs from a bare "app" in having a parent, the root folder, which is reported.
  const auto root = to_json(make_install_info("0.1.86", std::filesystem::path("/app")));
  EXPECT_EQ(root["bundlePath"], "/");
}

TEST(InstallInfo, UndisplayableBytesBecomeReplacementCharacters) {
  // E9 would start a three-byte sequence, but the first one is followed by a slash and the last
  // one ends the path. Each becomes one replacement character, the slash survives, and the valid
  // pair C3 A9 is kept.
  const auto json =
      to_json(make_install_info("0.1.86", std::filesystem::path("/opt/caf\xe9/\xc3\xa9t\xe9")));
  EXPECT_EQ(json["executablePath"], "/opt/caf\xEF\xBF\xBD/\xc3\xa9t\xEF\xBF\xBD");
  EXPECT_EQ(json["bundlePath"], "/opt/caf\xEF\xBF\xBD");
  // With its default settings dump throws on invalid UTF-8, so this shows that the paths were
  // converted before they went into the record.
  EXPECT_NO_THROW((void)json.dump());
}

TEST(ToDisplayText, KeepsWellFormedUtf8AndReplacesEachBadByte) {
  // Expected marks are counted per byte: ED A0 80 fails at its second byte, then A0 and 80 cannot
  // start a sequence either, which makes three. F5 lies above F4, the highest lead byte, so that
  // input gives four.
  const std::pair<std::string_view, std::string_view> cases[] = {
      {"plain", "plain"},
      {"\xe2\x82\xac", "\xe2\x82\xac"},
      {"\xf0\x9f\x98\x80", "\xf0\x9f\x98\x80"},
      {"\xc0\xaf", "\xEF\xBF\xBD\xEF\xBF\xBD"},  // overlong
      {"\xed\xa0\x80", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},  // surrogate
      {"\xe2\x82", "\xEF\xBF\xBD\xEF\xBF\xBD"},  // truncated
      {"\xf5\x80\x80\x80", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},
  };
  for (const auto& [input, expected] : cases) EXPECT_EQ(to_display_text(input), expected);
}

}  // namespace
}  // namespace sagewell::commands

namespace sagewell::commands {
namespace {

// The reason given by the caller must reach `detail` unchanged and turn installableBundle off,
// while the version comparison is not affected by it.
TEST(InstallInfo, PackageManagedCopyIsNotInstallableAndSaysWhy) {
  const auto json = to_json(make_install_info(
      "0.1.86", std::filesystem::path("/usr/bin/sagewell-client"),
      "This installation is updated by the system package manager, not by the app itself."));
  EXPECT_EQ(json["installableBundle"], false);
  EXPECT_EQ(json["detail"],
            "This installation is updated by the system package manager, not by the app itself.");
  EXPECT_EQ(json["bundleVersionMatchesRunning"], true);
}

}  // namespace
}  // namespace sagewell::commands
