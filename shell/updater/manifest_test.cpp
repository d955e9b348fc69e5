/*
 * Tests manifest parsing, the choice of an installer entry and the date check, largely through
 * tables of small JSON texts. Bodies go through parse_manifest first, and select_installer then
 * gets the result together with the Linux keys shared by several tests. Failing cases expect
 * ManifestError in particular, so another exception type would fail the test.
 */
#include "updater/manifest.h"

#include <gtest/gtest.h>

namespace sagewell::updater {
namespace {

const std::vector<std::string> kLinuxUser = platform_keys("linux", "x86_64", "user");

TEST(PlatformKeys, KindFirstThenGeneric) {
  EXPECT_EQ(kLinuxUser, (std::vector<std::string>{"linux-x86_64-user", "linux-x86_64"}));
  EXPECT_EQ(platform_keys("windows", "x86_64", "nsis"),
            (std::vector<std::string>{"windows-x86_64-nsis", "windows-x86_64"}));
  // Compares the six characters of "linux-" and leaves the architecture open, as it depends on the
  // build.
  EXPECT_EQ(native_platform_keys("deb").front().substr(0, 6), "linux-");
}

// In the first case the generic entry stands first in the JSON, yet the specific one wins: the
// order of the keys decides, not that of the manifest.
TEST(Manifest, ChoosesTheInstallerEntry) {
  struct Case {
    const char* name;
    std::string body;
    std::string expected_url;
  } cases[] = {
      {"both keys: the packaging kind wins",
       R"({"version":"0.2.0","platforms":{"linux-x86_64":{"url":"https://h/g","signature":"s"},)"
       R"("linux-x86_64-user":{"url":"https://h/u","signature":"s"}}})",
       "https://h/u"},
      {"only the generic key",
       R"({"version":"0.2.0","platforms":{"linux-x86_64":{"url":"https://h/g","signature":"s"},)"
       R"("windows-x86_64-nsis":{"url":"https://h/w","signature":"s"}}})",
       "https://h/g"},
      {"\"name\" instead of \"version\", single entry without platforms",
       R"({"name":"0.2.0","url":"https://h/one","signature":"s"})", "https://h/one"},
  };
  for (const auto& c : cases) {
    const auto manifest = parse_manifest(c.body);
    EXPECT_EQ(manifest.version, "0.2.0") << c.name;
    EXPECT_EQ(select_installer(manifest, kLinuxUser).url, c.expected_url) << c.name;
  }
}

// All three bodies parse without error, so the exception has to come from select_installer. The
// last has neither "platforms" nor a top-level address.
TEST(Manifest, MissingPlatformNamesTheKeysTried) {
  for (const std::string body :
       {R"({"version":"0.2.0","platforms":{}})",
        R"({"version":"0.2.0","platforms":{"windows-x86_64":{"url":"https://h/w","signature":"s"}}})",
        R"({"version":"0.2.0"})"}) {
    const auto manifest = parse_manifest(body);
    try {
      (void)select_installer(manifest, kLinuxUser);
      // Reached when select_installer returns instead of throwing.
      ADD_FAILURE() << body;
    } catch (const ManifestError& error) {
      EXPECT_STREQ(error.what(),
                   "manifest has no installer for this platform (tried linux-x86_64-user, "
                   "linux-x86_64)");
    }
  }
}

TEST(Manifest, KeepsNotesDateAndRawObject) {
  const auto manifest = parse_manifest(
      R"({"version":"1.0.0-rc.1","notes":"Fixes","pub_date":"2026-12-01T10:00:00.5+01:00",)"
      R"("platforms":{"linux-x86_64":{"url":"https://h/g","signature":"s"}},"extra":[1]})");
  EXPECT_EQ(manifest.notes, "Fixes");
  EXPECT_EQ(manifest.pub_date, "2026-12-01T10:00:00.5+01:00");
  // A field the parser does not know stays readable through `raw`.
  EXPECT_EQ(manifest.raw["extra"][0], 1);
  EXPECT_EQ(manifest.semver.prerelease, (std::vector<std::string>{"rc", "1"}));
}

// The bodies range from broken JSON through wrong types to entries lacking one part. The last has
// a "url" but no "signature": one of the two is enough to have the single entry checked.
TEST(Manifest, InvalidManifestsFail) {
  for (const std::string body : {
           "", "[]", "null", "{", R"("0.2.0")", R"({})", R"({"version":2})",
           R"({"version":"0.2"})", R"({"version":"v0.2.0"})", R"({"version":"0.2.0","notes":5})",
           R"({"version":"0.2.0","pub_date":"yesterday"})",
           R"({"version":"0.2.0","pub_date":"2026-13-01T00:00:00Z"})",
           R"({"version":"0.2.0","platforms":[]})",
           R"({"version":"0.2.0","platforms":{"linux-x86_64":"https://h"}})",
           R"({"version":"0.2.0","platforms":{"linux-x86_64":{"url":"http://h/g","signature":"s"}}})",
           R"({"version":"0.2.0","platforms":{"linux-x86_64":{"url":"https://h/g"}}})",
           R"({"version":"0.2.0","platforms":{"linux-x86_64":{"url":"https://h/g","signature":""}}})",
           R"({"version":"0.2.0","url":"https://h/one"})",
       }) {
    EXPECT_THROW(parse_manifest(body), ManifestError) << body;
  }
}

TEST(Manifest, Rfc3339Dates) {
  for (const std::string_view good :
       {"2026-12-01T10:00:00Z", "2026-12-01t10:00:00.123z", "2026-12-01T10:00:00-05:30"}) {
    EXPECT_TRUE(is_rfc3339(good)) << good;
  }
  // The rejected texts lack a time, lack a zone, use hour 24, give a one-digit offset hour, or
  // have a dot with no digits after it.
  for (const std::string_view bad : {"2026-12-01", "2026-12-01T10:00:00", "2026-12-01T24:00:00Z",
                                     "2026-12-01T10:00:00+5:00", "2026-12-01T10:00:00.Z"}) {
    EXPECT_FALSE(is_rfc3339(bad)) << bad;
  }
}

TEST(Manifest, RandomBodiesFailCleanly) {
  // A fixed seed gives the same bodies on each run, and the 32-bit unsigned arithmetic wraps by
  // definition.
  std::uint32_t seed = 99;
  const auto next = [&] { return seed = seed * 1664525u + 1013904223u; };
  const std::string pieces[] = {"{", "}", "[", "]", "\"version\"", ":", ",", "\"0.2.0\"",
                                "\"platforms\"", "\"url\"", "\"https://h\"", "null", "1", "\""};
  for (int round = 0; round < 3000; ++round) {
    std::string body;
    // `n` is drawn once, from 0 to 23; the later draws pick the pieces.
    for (std::size_t i = 0, n = next() % 24; i < n; ++i) body += pieces[next() % std::size(pieces)];
    try {
      const auto manifest = parse_manifest(body);
      // Holds for a body that happens to parse, since parse_manifest demands a version in semantic
      // form.
      EXPECT_FALSE(manifest.version.empty());
    } catch (const ManifestError&) {
    }
  }
}

}  // namespace
}  // namespace sagewell::updater
