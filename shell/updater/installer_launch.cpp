#include "updater/installer_launch.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <stdexcept>

extern char** environ;

namespace sagewell::updater {

std::vector<std::string> installer_update_arguments(const std::string& installer_path, long pid) {
  return {"/bin/sh", installer_path, "--update", "--wait-pid=" + std::to_string(pid),
          "--remove-self"};
}

void launch_installer(const std::string& bytes) {
  std::string path =
      (std::filesystem::temp_directory_path() / "sagewell-client-update-XXXXXX").string();
  const int fd = mkstemp(path.data());  // owner-only, fresh name
  if (fd < 0) throw std::runtime_error(std::string("cannot create the installer file: ") +
                                       std::strerror(errno));
  std::size_t written = 0;
  while (written < bytes.size()) {
    const ssize_t n = write(fd, bytes.data() + written, bytes.size() - written);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      const std::string reason = std::strerror(errno);
      close(fd);
      unlink(path.c_str());
      throw std::runtime_error("cannot write the installer file: " + reason);
    }
    written += static_cast<std::size_t>(n);
  }
  if (fsync(fd) != 0 || close(fd) != 0) {
    unlink(path.c_str());
    throw std::runtime_error("cannot write the installer file");
  }
  const auto arguments = installer_update_arguments(path, static_cast<long>(getpid()));
  std::vector<char*> argv;
  for (const auto& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
  argv.push_back(nullptr);
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSID);  // outlives this process group
  pid_t child = 0;
  const int status = posix_spawn(&child, argv[0], nullptr, &attributes, argv.data(), environ);
  posix_spawnattr_destroy(&attributes);
  if (status != 0) {
    unlink(path.c_str());
    throw std::runtime_error(std::string("cannot start the installer: ") + std::strerror(status));
  }
}

}  // namespace sagewell::updater
