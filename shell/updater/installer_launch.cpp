#include "updater/installer_launch.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>

extern char** environ;

namespace sagewell::updater {
namespace {

// The descriptor number the installer sees; any free low number will do.
constexpr int kInstallerFd = 3;

std::runtime_error failure(const std::string& what, int error) {
  return std::runtime_error(what + ": " + std::strerror(error));
}

// A sealed memory file holding `bytes`: no name in any folder, and no one can
// change it once written.
int sealed_copy(const std::string& bytes) {
  const int fd = memfd_create("sagewell-client-update", MFD_CLOEXEC | MFD_ALLOW_SEALING);
  if (fd < 0) throw failure("cannot hold the installer", errno);
  std::size_t written = 0;
  while (written < bytes.size()) {
    const ssize_t n = write(fd, bytes.data() + written, bytes.size() - written);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      const int error = n < 0 ? errno : EIO;
      close(fd);
      throw failure("cannot hold the installer", error);
    }
    written += static_cast<std::size_t>(n);
  }
  if (fcntl(fd, F_ADD_SEALS, F_SEAL_SHRINK | F_SEAL_GROW | F_SEAL_WRITE | F_SEAL_SEAL) != 0) {
    const int error = errno;
    close(fd);
    throw failure("cannot seal the installer", error);
  }
  return fd;
}

}  // namespace

std::vector<std::string> installer_update_arguments(int fd, long pid) {
  return {"/bin/sh", "/proc/self/fd/" + std::to_string(fd), "--update",
          "--wait-pid=" + std::to_string(pid)};
}

void launch_installer(const std::string& bytes) {
  const int fd = sealed_copy(bytes);
  const auto arguments = installer_update_arguments(kInstallerFd, static_cast<long>(getpid()));
  std::vector<char*> argv;
  for (const auto& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
  argv.push_back(nullptr);

  // The copy is handed on as descriptor 3 without close-on-exec; nothing
  // else of this process is.
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, fd, kInstallerFd);
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSID);  // outlives this process group
  pid_t child = 0;
  const int status = posix_spawn(&child, argv[0], &actions, &attributes, argv.data(), environ);
  posix_spawnattr_destroy(&attributes);
  posix_spawn_file_actions_destroy(&actions);
  close(fd);
  if (status != 0) throw failure("cannot start the installer", status);
}

}  // namespace sagewell::updater
