/*
 * Exercises the text that ties a signature to one release. binding_comment builds a tab-separated
 * line from a product, version, platform and file, parse_binding reads it back, and check_binding
 * compares it with the version, platform keys and URL a client was offered. Refusals are matched
 * by a fragment of the message, so changing that wording breaks these tests.
 */
#include "updater/release_binding.h"

#include <gtest/gtest.h>

#include <vector>

namespace sagewell::updater {
namespace {

TEST(ReleaseBinding, CommentRoundTripsAndRefusesValuesThatWouldBreakIt) {
  const ReleaseBinding binding{"sagewell-client", "1.2.0", "linux-x86_64-user", "client.run"};
  const std::string comment = binding_comment(binding, 1765000000);
  // The whole string is pinned, so field order, names and tabs cannot drift unnoticed.
  EXPECT_EQ(comment,
            "timestamp:1765000000\tfile:client.run\tproduct:sagewell-client\tversion:1.2.0"
            "\tplatform:linux-x86_64-user");
  const auto back = parse_binding(comment);
  EXPECT_EQ(back.product, binding.product);
  EXPECT_EQ(back.version, binding.version);
  EXPECT_EQ(back.platform, binding.platform);
  EXPECT_EQ(back.file, binding.file);
  // A tab would start a new field and a newline would end the line, so such values must be refused
  // when building.
  for (const char* bad : {"", "a\tb", "a\nb"}) {
    EXPECT_THROW(binding_comment({"sagewell-client", bad, "p", "f"}, 1), BindingError) << bad;
  }
}

TEST(ReleaseBinding, FileNameOfUrl) {
  const struct {
    const char* url;
    const char* file;
  } cases[] = {
      {"https://host/a/b/client.run", "client.run"},
      {"https://host/a/client.run?token=1#x", "client.run"},
      {"https://host/a/client%201.2.run", "client 1.2.run"},
      {"https://host/a/bad%zz.run", "bad%zz.run"},
      {"https://host/a/", ""},
      {"https://host", ""},
      {"https://host?x=/client.run", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(file_name_of_url(c.url), c.file) << c.url;
}

TEST(ReleaseBinding, CheckNamesWhatDiffers) {
  // A signature may name either entry: the first accepted case below uses the second one.
  const std::vector<std::string> platforms = {"linux-x86_64-user", "linux-x86_64"};
  const std::string url = "https://host/r/client.run";
  const auto comment = [](const char* version, const char* platform, const char* file) {
    return binding_comment({"sagewell-client", version, platform, file}, 1);
  };
  EXPECT_NO_THROW(check_binding(comment("1.2.0", "linux-x86_64", "client.run"), "1.2.0",
                                platforms, url));
  // Build metadata does not make another release.
  EXPECT_NO_THROW(check_binding(comment("1.2.0+build.5", "linux-x86_64-user", "client.run"), "1.2.0",
                                platforms, url));
  const struct {
    std::string comment;
    const char* needle;
  } refused[] = {
      {comment("1.1.0", "linux-x86_64-user", "client.run"), "version 1.1.0, not 1.2.0"},
      {comment("1.2.0-rc.1", "linux-x86_64-user", "client.run"), "version 1.2.0-rc.1"},
      {comment("1.2.0", "linux-x86_64-deb", "client.run"), "platform linux-x86_64-deb"},
      {comment("1.2.0", "linux-x86_64-user", "old.run"), "file old.run, not client.run"},
      {"timestamp:1\tfile:client.run\thashed", "names no product"},
      {"", "names no product"},
  };
  for (const auto& c : refused) {
    try {
      check_binding(c.comment, "1.2.0", platforms, url);
      // Reached only when check_binding did not throw, and prints the comment that got through.
      ADD_FAILURE() << c.comment;
    } catch (const BindingError& error) {
      EXPECT_NE(std::string(error.what()).find(c.needle), std::string::npos) << error.what();
    }
  }
}

}  // namespace
}  // namespace sagewell::updater
