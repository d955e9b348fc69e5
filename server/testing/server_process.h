#pragma once
// The server binary as a child process, for tests of what only a real process shows: signals
// (SIGTERM, SIGKILL) and what the next start makes of their traces.
#include <sys/types.h>

#include <filesystem>
#include <string>
#include <vector>

namespace sagewell::testing {

class ServerProcess {
 public:
  static constexpr const char* kPassword = "correct horse battery";

  // Creates the account with the binary's own `user add` (in `data_dir`, kept afterwards).
  static void add_user(const std::string& binary, const std::filesystem::path& data_dir, const std::string& username,
                       const std::string& role);

  // Starts `serve` on a free loopback port; waits for its "listening on" line. Throws when it
  // does not start.
  ServerProcess(const std::string& binary, const std::filesystem::path& data_dir, std::vector<std::string> extra_args);
  // SIGKILL when still running.
  ~ServerProcess();
  ServerProcess(const ServerProcess&) = delete;
  ServerProcess& operator=(const ServerProcess&) = delete;

  int port() const { return port_; }
  void signal(int sig);
  // Waits for the process to end; its exit status (-1 when ended by a signal).
  int wait();

 private:
  pid_t pid_ = 0;
  int port_ = 0;
  bool reaped_ = false;
};

}  // namespace sagewell::testing
