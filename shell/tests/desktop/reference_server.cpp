/*
 * Gives a test a temporary folder and a server process of its own. The account is created by a
 * first run of the binary, which must finish before a second run serves the same data folder. The
 * constructor returns only once the server has logged its address, so the URL can be used at once.
 */
#include "reference_server.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <regex>
#include <stdexcept>

#include "webdriver_client.h"

extern char** environ;

namespace sagewell::desktop_test {

namespace fs = std::filesystem;

TempDir::TempDir() {
  // A writable array, because mkdtemp replaces the X's in place.
  char pattern[] = "/tmp/sagewell-session-XXXXXX";
  const char* made = mkdtemp(pattern);
  if (!made) throw std::runtime_error("cannot make a temporary folder");
  path_ = made;
}

TempDir::~TempDir() {
  // The error_code overload reports a failed removal without throwing, which in a destructor would
  // end the test program.
  std::error_code ignored;
  fs::remove_all(path_, ignored);
}

ReferenceServer::ReferenceServer(const std::string& binary, const fs::path& data_dir,
                                 const std::string& username, const std::string& password)
    : binary_(binary) {
  const std::string command = "'" + binary_ + "' user add '" + username +
                              "' --role client --data-dir '" + data_dir.string() + "'";
  FILE* in = popen(command.c_str(), "w");
  if (!in) throw std::runtime_error("cannot run " + command);
  // The password goes through standard input, which keeps it out of the command line and the error
  // texts below.
  fputs((password + "\n").c_str(), in);
  if (pclose(in) != 0) throw std::runtime_error("account creation failed: " + command);
  start(data_dir);
}

ReferenceServer::~ReferenceServer() {
  if (pid_ > 0) {
    kill(pid_, SIGTERM);
    // Waiting reaps the child and ensures it no longer writes to the data folder when the caller
    // removes it.
    waitpid(pid_, nullptr, 0);
  }
}

// Output goes to a log file in the data folder, so a chatty server never
// blocks on a full pipe; the address is read from it.
void ReferenceServer::start(const fs::path& data_dir) {
  const fs::path log = data_dir / "server.log";
  const std::string dir = data_dir.string();
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, log.c_str(),
                                   O_WRONLY | O_CREAT | O_TRUNC, 0600);
  // File actions run in the order added, so stderr joins the log that stdout was just opened on.
  posix_spawn_file_actions_adddup2(&actions, STDOUT_FILENO, STDERR_FILENO);
  // Port 0 lets the system pick a free port, so the real one is known only from the log.
  const char* argv[] = {binary_.c_str(), "serve",     "--listen", "127.0.0.1:0",
                        "--data-dir",    dir.c_str(), "--pacing", "fast",
                        nullptr};
  const int spawned = posix_spawn(&pid_, binary_.c_str(), &actions, nullptr,
                                  const_cast<char* const*>(argv), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (spawned != 0) {
    pid_ = -1;
    throw std::runtime_error("cannot start " + binary_);
  }
  const std::regex listening(R"(listening on (http://127\.0\.0\.1:\d+))");
  std::string output;
  std::smatch match;
  wait_until(
      [&] {
        std::ifstream in(log);
        output.assign(std::istreambuf_iterator<char>(in), {});
        return std::regex_search(output, match, listening);
      },
      15000);
  if (match.empty()) throw std::runtime_error("the server did not start: " + output);
  url_ = match[1];
}

}  // namespace sagewell::desktop_test
