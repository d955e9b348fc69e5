/*
 * Runs a real shell script through launch_installer and checks what the script saw of itself. The
 * script writes a report into a temporary folder, and the test reads it back once it appears.
 * TMPDIR is changed for the whole test process, so SetUp and TearDown must stay a pair.
 */
#include "updater/installer_launch.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

namespace sagewell::updater {
namespace {

namespace fs = std::filesystem;

std::string read_file(const fs::path& path) {
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// Runs an installer that reports what it saw into `folder`/report and then
// fails, with TMPDIR pointed at an empty folder of its own.
class InstallerLaunch : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp writes the chosen name into this buffer, so it has to be a writable array.
    char pattern[] = "/tmp/installer-launch-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    folder_ = pattern;
    fs::create_directories(folder_ / "tmp");
    const char* old = getenv("TMPDIR");
    old_tmpdir_ = old ? old : "";
    setenv("TMPDIR", (folder_ / "tmp").c_str(), 1);
  }
  void TearDown() override {
    if (old_tmpdir_.empty()) unsetenv("TMPDIR"); else setenv("TMPDIR", old_tmpdir_.c_str(), 1);
    fs::remove_all(folder_);
  }

  std::string run_and_wait(const std::string& script) {
    launch_installer(script);
    const fs::path report = folder_ / "report";
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    // launch_installer does not wait for the script, so poll for the report; if none appears
    // within ten seconds, read_file yields an empty text and the comparison fails.
    while (!fs::exists(report) && std::chrono::steady_clock::now() < deadline) {
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return read_file(report);
  }

  fs::path folder_;
  std::string old_tmpdir_;
};

TEST_F(InstallerLaunch, RunsTheVerifiedBytesSealedFromNoFileAndLeavesNothingBehind) {
  const std::string report = (folder_ / "report").string();
  // The report is renamed into place when complete, so the poll cannot see half of it. `exit 1`
  // stands before the payload line, which the shell therefore never reaches.
  const std::string script =
      "#!/bin/sh\n"
      "{ echo \"args: $*\"\n"
      "  sed -n 's/^# carried: //p' \"$0\"\n"            // the installer reads itself for its payload
      "  if (printf x >> \"$0\") 2>/dev/null; then echo writable; else echo sealed; fi\n"
      "} > '" + report + ".part'\n"
      "mv '" + report + ".part' '" + report + "'\n"
      "exit 1\n"
      "# carried: payload line\n";
  const std::string seen = run_and_wait(script);
  EXPECT_EQ(seen, "args: --update --wait-pid=" + std::to_string(getpid()) +
                      "\npayload line\nsealed\n");
  EXPECT_TRUE(fs::is_empty(folder_ / "tmp")) << "nothing is written to TMPDIR";
}

}  // namespace
}  // namespace sagewell::updater
