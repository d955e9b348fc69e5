// The shell's per-user folders hold the web view's storage, its cache and the
// shell's own files: nobody but the user may read them, whatever the umask.
#pragma once

#include <filesystem>

namespace sagewell::platform {

// Takes every permission of group and others from `folder` and from what lies
// beneath it (folders become at most 0700, files at most 0600 as written).
// Symbolic links are neither followed nor changed. Best effort: an entry that
// cannot be changed is left as it is.
void restrict_to_owner(const std::filesystem::path& folder);

// From now on, what this process and the processes it starts (the web engine's)
// create is owner-only: the umask becomes 077.
void create_owner_only_from_now_on();
// The permissions a file the user chose to save should have: 0666 less the
// user's own umask, as any other program would have made it.
std::filesystem::perms user_file_permissions();

}  // namespace sagewell::platform
