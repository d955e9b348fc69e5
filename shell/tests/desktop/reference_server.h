// Test support shared by the desktop tests: a temporary folder and the
// reference analysis server on a free loopback port with one client account.
#pragma once

#include <sys/types.h>

#include <filesystem>
#include <string>

namespace sagewell::desktop_test {

// A folder removed with everything in it when the test ends.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

// Stopped when destroyed; `binary` is the sagewell-server executable.
class ReferenceServer {
 public:
  ReferenceServer(const std::string& binary, const std::filesystem::path& data_dir,
                  const std::string& username, const std::string& password);
  ~ReferenceServer();
  ReferenceServer(const ReferenceServer&) = delete;
  ReferenceServer& operator=(const ReferenceServer&) = delete;

  const std::string& url() const { return url_; }

 private:
  void start(const std::filesystem::path& data_dir);

  std::string binary_;
  pid_t pid_ = -1;
  std::string url_;
};

}  // namespace sagewell::desktop_test
