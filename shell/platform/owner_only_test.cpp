/*
 * Runs restrict_to_owner on real files and reads the resulting modes back. Each test gets its own
 * temporary folder, removed with everything in it when the test ends. Modes that matter beforehand
 * are set explicitly, so the umask of the test run does not decide the outcome.
 */
#include "platform/owner_only.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <fstream>
#include <string>

namespace sagewell::platform {
namespace {

namespace fs = std::filesystem;

class OwnerOnly : public ::testing::Test {
 protected:
  OwnerOnly() {
    // mkdtemp replaces the six X characters in place, so it needs a writable buffer rather than a
    // literal.
    std::string pattern = (fs::temp_directory_path() / "owner-only-XXXXXX").string();
    root_ = mkdtemp(pattern.data());
  }
  ~OwnerOnly() override { fs::remove_all(root_); }

  static fs::perms mode(const fs::path& path) {
    return fs::symlink_status(path).permissions() & fs::perms::mask;
  }
  static void write(const fs::path& file, fs::perms perms) {
    // The temporary stream closes at the end of this statement, so the content is written before a
    // mode such as 0444 forbids writing.
    std::ofstream(file) << "x";
    fs::permissions(file, perms);
  }

  fs::path root_;
};

constexpr auto k755 = fs::perms(0755);
constexpr auto k644 = fs::perms(0644);

TEST_F(OwnerOnly, TakesGroupAndOthersFromEveryFolderAndFileBeneath) {
  const fs::path data = root_ / "data";
  fs::create_directories(data / "storage" / "deep");
  fs::permissions(data, k755);
  fs::permissions(data / "storage", fs::perms(0775));
  fs::permissions(data / "storage" / "deep", fs::perms(0777));
  write(data / "top.sqlite", fs::perms(0666));
  write(data / "storage" / "deep" / "local.sqlite-wal", k644);
  write(data / "storage" / "run", fs::perms(0750));
  write(data / "already", fs::perms(0600));
  // Bits are only taken away: 0444 becomes 0400, and the owner gains no write permission.
  write(data / "read-only", fs::perms(0444));

  restrict_to_owner(data);

  EXPECT_EQ(mode(data), fs::perms(0700));
  EXPECT_EQ(mode(data / "storage"), fs::perms(0700));
  EXPECT_EQ(mode(data / "storage" / "deep"), fs::perms(0700));
  EXPECT_EQ(mode(data / "top.sqlite"), fs::perms(0600));
  EXPECT_EQ(mode(data / "storage" / "deep" / "local.sqlite-wal"), fs::perms(0600));
  EXPECT_EQ(mode(data / "storage" / "run"), fs::perms(0700));  // the owner's bits stay
  EXPECT_EQ(mode(data / "already"), fs::perms(0600));
  EXPECT_EQ(mode(data / "read-only"), fs::perms(0400));
}

// Both kinds of link are tried, to a folder and to a file. Following either would show as 0755
// turning into 0700 or 0644 into 0600 on the targets outside.
TEST_F(OwnerOnly, LeavesWhatLinksPointToAlone) {
  const fs::path outside = root_ / "outside";
  fs::create_directories(outside);
  fs::permissions(outside, k755);
  write(outside / "shared.txt", k644);
  const fs::path data = root_ / "data";
  fs::create_directories(data);
  fs::create_directory_symlink(outside, data / "linked-folder");
  fs::create_symlink(outside / "shared.txt", data / "linked-file");

  restrict_to_owner(data);

  EXPECT_EQ(mode(data), fs::perms(0700));
  EXPECT_EQ(mode(outside), k755);
  EXPECT_EQ(mode(outside / "shared.txt"), k644);
  // A link as the folder itself is not followed either.
  restrict_to_owner(data / "linked-folder");
  EXPECT_EQ(mode(outside), k755);
}

// Only a folder is acted on, so the plain file keeps 0644 and the missing path is not created.
TEST_F(OwnerOnly, AMissingFolderOrAFileIsNoFailure) {
  restrict_to_owner(root_ / "missing");
  write(root_ / "file", k644);
  restrict_to_owner(root_ / "file");
  EXPECT_EQ(mode(root_ / "file"), k644);
  EXPECT_FALSE(fs::exists(root_ / "missing"));
}

}  // namespace
}  // namespace sagewell::platform
