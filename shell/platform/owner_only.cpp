/*
 * Strips group and other permissions from a folder tree and sets the process umask to 077,
 * remembering the earlier mask for files the user saves. Until create_owner_only_from_now_on has
 * run, user_file_permissions works from the default of 022.
 */
#include "platform/owner_only.h"

#include <sys/stat.h>

#include <system_error>

namespace sagewell::platform {
namespace {

namespace fs = std::filesystem;

constexpr auto kGroupAndOthers = fs::perms::group_all | fs::perms::others_all;

void drop_group_and_others(const fs::path& path, const fs::file_status& status) {
  if ((status.permissions() & kGroupAndOthers) == fs::perms::none) return;
  std::error_code ignored;
  fs::permissions(path, kGroupAndOthers, fs::perm_options::remove,
                  ignored);
}

// The user's umask, taken when the program tightens its own.
mode_t users_umask = 022;

}  // namespace

void create_owner_only_from_now_on() {
  const mode_t previous = umask(077);
  if (previous != 077) users_umask = previous;
}

// A remembered umask of 027 gives 0666 & ~027 = 0640.
fs::perms user_file_permissions() { return fs::perms(0666 & ~users_umask); }

void restrict_to_owner(const fs::path& folder) {
  std::error_code error;
  const auto status = fs::symlink_status(folder, error);
  // symlink_status describes a link itself, so a link, like a missing path or plain file, returns
  // here.
  if (error || !fs::is_directory(status)) return;
  drop_group_and_others(folder, status);
  for (auto it = fs::recursive_directory_iterator(
           folder, fs::directory_options::skip_permission_denied, error);
       !error && it != fs::recursive_directory_iterator(); it.increment(error)) {
    const auto entry_status = it->symlink_status(error);
    if (error) break;
    // fs::permissions would follow the link and change its target, perhaps outside the tree.
    if (fs::is_symlink(entry_status)) continue;
    drop_group_and_others(it->path(), entry_status);
  }
}

}  // namespace sagewell::platform
