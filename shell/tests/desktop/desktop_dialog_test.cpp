// The page's confirmation questions in the real window under Xvfb: they come as the
// program's own dialog window, titled "Sagewell Client", with the page's question, and
// the answer given there (Return for OK, Escape for Cancel) reaches the page.
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "page_waits.h"

extern char** environ;

namespace sagewell::desktop_test {
namespace {

namespace fs = std::filesystem;

const std::string kBinary = SAGEWELL_SHELL_BINARY;
constexpr std::string_view kMarker = "SAGEWELL_TEST_RESULT ";

std::string run_command(const std::string& command) {
  std::string out;
  if (FILE* pipe = popen(command.c_str(), "r")) {
    char buffer[512];
    while (fgets(buffer, sizeof buffer, pipe)) out += buffer;
    pclose(pipe);
  }
  while (!out.empty() && (out.back() == '\n' || out.back() == ' ')) out.pop_back();
  return out;
}

std::vector<std::string> lines(const std::string& text) {
  std::vector<std::string> out;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);)
    if (!line.empty()) out.push_back(line);
  return out;
}

// One run of the program as users start it (no automation), whose test script asks the
// page's question; the script's answer comes on standard output.
class ProgramRun {
 public:
  explicit ProgramRun(const std::string& script) {
    char pattern[] = "/tmp/sagewell-dialog-XXXXXX";
    root_ = mkdtemp(pattern);
    use_private_home(root_);
    int out[2];
    if (pipe(out) != 0) return;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, out[0]);
    const std::string arg = "--test-script=" + script;
    char* argv[] = {const_cast<char*>(kBinary.c_str()), const_cast<char*>(arg.c_str()), nullptr};
    if (posix_spawn(&pid_, kBinary.c_str(), &actions, nullptr, argv, environ) != 0) pid_ = -1;
    posix_spawn_file_actions_destroy(&actions);
    close(out[1]);
    out_ = out[0];
  }

  ~ProgramRun() {
    if (pid_ > 0) {
      kill(pid_, SIGTERM);
      int status = 0;
      waitpid(pid_, &status, 0);
    }
    if (out_ >= 0) close(out_);
    fs::remove_all(root_);
  }

  // The visible top-level windows of this run, newest last.
  std::vector<std::string> windows() const {
    return lines(run_command("xdotool search --onlyvisible --pid " + std::to_string(pid_) +
                             " --name . 2>/dev/null"));
  }

  // The script's JSON answer, or "" when none came within the time.
  std::string answer(std::chrono::seconds limit = std::chrono::seconds(20)) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (output_.find('\n', output_.find(kMarker)) == std::string::npos &&
           std::chrono::steady_clock::now() < deadline) {
      pollfd ready{out_, POLLIN, 0};
      if (poll(&ready, 1, 200) <= 0) continue;
      char buffer[4096];
      const ssize_t n = read(out_, buffer, sizeof buffer);
      if (n <= 0) break;
      output_.append(buffer, static_cast<std::size_t>(n));
    }
    const auto at = output_.find(kMarker);
    if (at == std::string::npos) return "";
    const auto start = at + kMarker.size();
    return output_.substr(start, output_.find('\n', start) - start);
  }

  bool started() const { return pid_ > 0; }

 private:
  fs::path root_;
  pid_t pid_ = -1;
  int out_ = -1;
  std::string output_;
};

// Waits for a second window of the run (the dialog over the program's window).
std::string wait_for_dialog_window(const ProgramRun& run) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (std::chrono::steady_clock::now() < deadline) {
    const auto shown = run.windows();
    if (shown.size() >= 2) return shown.back();
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
  }
  return "";
}

const std::string kQuestion = "Delete this history entry? It will disappear immediately.";

struct Answering {
  const char* key;
  const char* expected;
};

class ScriptDialogs : public ::testing::TestWithParam<Answering> {};

TEST_P(ScriptDialogs, AConfirmationIsTheProgramsOwnDialogAndItsAnswerReachesThePage) {
  ProgramRun run("String(confirm('" + kQuestion + "'))");
  ASSERT_TRUE(run.started());
  const std::string dialog = wait_for_dialog_window(run);
  ASSERT_FALSE(dialog.empty()) << "no dialog window came over the program's window";
  EXPECT_EQ(run_command("xdotool getwindowname " + dialog), "Sagewell Client");
  for (const auto& window : run.windows())
    EXPECT_EQ(run_command("xdotool getwindowname " + window).find("JavaScript"), std::string::npos);
  // The dialog's transient owner is the program's window, so it stays over it.
  EXPECT_NE(run_command("xprop -id " + dialog + " WM_TRANSIENT_FOR").find("window id"),
            std::string::npos);

  run_command("xdotool windowfocus --sync " + dialog + " && sleep 0.3 && xdotool key " +
              GetParam().key);
  EXPECT_EQ(run.answer(), GetParam().expected);
  // The dialog is gone once answered.
  EXPECT_EQ(run.windows().size(), 1u);
}

INSTANTIATE_TEST_SUITE_P(Answers, ScriptDialogs,
                         ::testing::Values(Answering{"Return", "\"true\""},
                                           Answering{"Escape", "\"false\""}),
                         [](const auto& info) { return std::string(info.param.key); });

}  // namespace
}  // namespace sagewell::desktop_test
