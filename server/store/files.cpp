/*
 * Creates the data folder and its files with owner-only permissions, narrows those that exist, and
 * tests whether a file's mode lets others in.
 */
#include "store/files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>
#include <system_error>

namespace sagewell {

void ensure_private_directory(const std::filesystem::path& dir) {
  std::filesystem::create_directories(dir);
  std::filesystem::permissions(dir, std::filesystem::perms::owner_all, std::filesystem::perm_options::replace);
}

void ensure_private_file(const std::filesystem::path& file) {
  const int fd = ::open(file.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, S_IRUSR | S_IWUSR);
  if (fd < 0) {
    throw std::runtime_error("cannot open " + file.string() + ": " + std::strerror(errno));
  }
  // The mode given to open applies only to a file it creates, so an existing one is narrowed here.
  const bool narrowed = ::fchmod(fd, S_IRUSR | S_IWUSR) == 0;
  // Kept because close may change errno.
  const int saved = errno;
  ::close(fd);
  if (!narrowed) {
    throw std::runtime_error("cannot make " + file.string() + " owner-only: " + std::strerror(saved));
  }
}

bool open_to_others(const std::filesystem::path& file) {
  struct stat info {};
  // A file that cannot be examined, such as a missing one, counts as not open.
  if (::stat(file.c_str(), &info) != 0) return false;
  return (info.st_mode & (S_IRWXG | S_IRWXO)) != 0;
}

}  // namespace sagewell
