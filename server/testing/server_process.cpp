/*
 * Starts the server binary with posix_spawn and follows it until it has been reaped. add_user runs
 * a short-lived child to completion, while the constructor starts a lasting one and learns its
 * port from the first line it prints through a pipe. reaped_ ties signal, wait and the destructor
 * together: once it is set, the process id is not used again.
 */
#include "testing/server_process.h"

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <stdexcept>

extern char** environ;

namespace sagewell::testing {
namespace {

pid_t spawn(const std::vector<std::string>& args, const std::vector<std::string>& extra_env, int stdout_fd) {
  std::vector<char*> argv;
  // These pointers borrow from args, which must stay unchanged until the spawn; posix_spawn
  // expects a null pointer at the end.
  for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  std::vector<std::string> env_text;
  for (char** e = environ; *e; ++e) env_text.emplace_back(*e);
  env_text.insert(env_text.end(), extra_env.begin(), extra_env.end());
  std::vector<char*> envp;
  // Taken only once env_text is complete, since growing the vector could move the strings and
  // leave these pointers dangling.
  for (auto& e : env_text) envp.push_back(e.data());
  envp.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // Makes the descriptor the child's standard output; with -1 the child keeps the parent's.
  if (stdout_fd >= 0) posix_spawn_file_actions_adddup2(&actions, stdout_fd, 1);
  pid_t pid = 0;
  const int failed = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  if (failed != 0) throw std::runtime_error("cannot start " + args[0]);
  return pid;
}

}  // namespace

void ServerProcess::add_user(const std::string& binary, const std::filesystem::path& data_dir,
                             const std::string& username, const std::string& role) {
  const pid_t pid = spawn({binary, "user", "add", username, "--role", role, "--data-dir", data_dir.string()},
                          {std::string("SAGEWELL_PASSWORD=") + kPassword}, -1);
  int status = 0;
  waitpid(pid, &status, 0);
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) throw std::runtime_error("user add failed");
}

ServerProcess::ServerProcess(const std::string& binary, const std::filesystem::path& data_dir,
                             std::vector<std::string> extra_args) {
  int out[2];
  if (pipe(out) != 0) throw std::runtime_error("pipe failed");
  std::vector<std::string> args = {binary, "serve", "--listen", "127.0.0.1:0", "--data-dir", data_dir.string(),
                                   "--log-level", "error"};
  args.insert(args.end(), extra_args.begin(), extra_args.end());
  pid_ = spawn(args, {}, out[1]);
  // The parent's copy of the write end must go, or the read loop below would wait forever when the
  // child exits without printing a line.
  close(out[1]);
  std::string line;
  char c = 0;
  while (read(out[0], &c, 1) == 1 && c != '\n') line.push_back(c);
  close(out[0]);
  const auto colon = line.rfind(':');
  // rfind with position 0 tests for a prefix. A child that ended early leaves a short or empty
  // line and lands here too.
  if (line.rfind("listening on", 0) != 0 || colon == std::string::npos) {
    // The destructor does not run when a constructor throws, so the child has to be killed and
    // reaped here.
    signal(SIGKILL);
    wait();
    throw std::runtime_error("server did not start: " + line);
  }
  port_ = std::stoi(line.substr(colon + 1));
}

ServerProcess::~ServerProcess() {
  if (reaped_) return;
  signal(SIGKILL);
  wait();
}

void ServerProcess::signal(int sig) {
  // After reaping, the system may give the same id to another process, which must not receive the
  // signal.
  if (!reaped_) ::kill(pid_, sig);
}

int ServerProcess::wait() {
  if (reaped_) return -1;
  int status = 0;
  waitpid(pid_, &status, 0);
  reaped_ = true;
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

}  // namespace sagewell::testing
