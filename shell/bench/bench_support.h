// Support shared by the desktop benchmarks: starting programs quietly, their
// process trees' processor time and memory, stopping them, and finding their
// window on the X server.
#pragma once

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <set>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

// POSIX leaves it to the program to declare this variable.
extern char** environ;

namespace sagewell::bench {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

struct Rect {
  int x = 0, y = 0, width = 0, height = 0;
};

// `trace_fd`: where the child's standard error goes (-1: nowhere).
inline pid_t spawn(const std::vector<std::string>& argv, const std::vector<std::string>& extra_env,
            int trace_fd = -1) {
  // The extra entries come before the inherited ones, so a lookup that takes the first match finds
  // the caller's value when a name occurs twice.
  std::vector<std::string> env_storage(extra_env);
  for (char** e = environ; *e; ++e) env_storage.emplace_back(*e);
  std::vector<char*> env;
  // Pointers are taken only once env_storage is complete, as a growing vector would move its
  // strings and leave them dangling.
  for (auto& entry : env_storage) env.push_back(entry.data());
  env.push_back(nullptr);
  std::vector<char*> args;
  for (const auto& arg : argv) args.push_back(const_cast<char*>(arg.c_str()));
  args.push_back(nullptr);
  // Quiet children: warnings about missing session buses are noise here.
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
  if (trace_fd >= 0) {
    // The duplicate does not inherit close-on-exec, so a trace pipe opened with that flag still
    // reaches the child, as its standard error.
    posix_spawn_file_actions_adddup2(&actions, trace_fd, STDERR_FILENO);
  } else {
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
  }
  pid_t pid = -1;
  // Searches PATH for a name without a slash, such as "chromium", and returns the error number
  // instead of setting errno.
  const int error = posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), env.data());
  posix_spawn_file_actions_destroy(&actions);
  if (error != 0) throw std::runtime_error("cannot start " + argv[0]);
  return pid;
}

// Maps each process to its parent as /proc shows them at this moment. A process that ends between
// the listing and the read gives an empty line and is left out.
inline std::map<pid_t, pid_t> parent_table() {
  std::map<pid_t, pid_t> parents;
  for (const auto& entry : fs::directory_iterator("/proc")) {
    const std::string name = entry.path().filename();
    if (name.find_first_not_of("0123456789") != std::string::npos) continue;
    std::ifstream stat(entry.path() / "stat");
    std::string line;
    std::getline(stat, line);
    // The name in parentheses may itself hold spaces or parentheses, so the last one ends it. From
    // "42 (a) b) S 7" the rest is "S 7": state, then parent.
    const auto close = line.rfind(')');
    if (close == std::string::npos) continue;
    std::istringstream rest(line.substr(close + 2));
    char state;
    pid_t parent;
    rest >> state >> parent;
    parents[std::stoi(name)] = parent;
  }
  return parents;
}

// Repeats passes over one snapshot until none adds a process, because a child can have a lower
// number than its parent. With 900 as root, 50 its child and 40 the child of 50, the first pass
// meets 40 too early and adds only 50; the second adds 40. A descendant whose parent has exited
// has been given a new parent and may no longer be found.
inline std::set<pid_t> process_tree(pid_t root) {
  const auto parents = parent_table();
  std::set<pid_t> tree{root};
  for (bool grew = true; grew;) {
    grew = false;
    for (const auto& [pid, parent] : parents) {
      if (tree.count(parent) && tree.insert(pid).second) grew = true;
    }
  }
  return tree;
}

// Sums "Pss:" and "Rss:" of smaps_rollup over the tree, in MiB.
inline std::pair<double, double> tree_memory(pid_t root) {
  double pss_kib = 0, rss_kib = 0;
  for (const pid_t pid : process_tree(root)) {
    std::ifstream rollup("/proc/" + std::to_string(pid) + "/smaps_rollup");
    std::string line;
    while (std::getline(rollup, line)) {
      std::istringstream fields(line);
      std::string key;
      double kib = 0;
      // Skips lines without a number in second place, such as the address range that heads the
      // file. A process whose file cannot be read adds nothing.
      if (!(fields >> key >> kib)) continue;
      if (key == "Pss:") pss_kib += kib;
      if (key == "Rss:") rss_kib += kib;
    }
  }
  return {pss_kib / 1024.0, rss_kib / 1024.0};
}

// Processor time used so far, in ms, with processes of the same name added together. The kernel
// counts from each process's start, so the cost of an interval is the difference of two readings.
// At 100 ticks a second, 12 user and 3 system ticks give 150 ms.
inline std::map<std::string, double> tree_cpu(pid_t root) {
  static const double tick_ms = 1000.0 / static_cast<double>(sysconf(_SC_CLK_TCK));
  std::map<std::string, double> by_name;
  for (const pid_t pid : process_tree(root)) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    std::getline(stat, line);
    const auto open = line.find('('), close = line.rfind(')');
    if (open == std::string::npos || close == std::string::npos) continue;
    const std::string name = line.substr(open + 1, close - open - 1);
    std::istringstream rest(line.substr(close + 2));
    std::string field;
    double utime = 0, stime = 0;
    // Fields 3 to 13 come before user time (14) and system time (15).
    for (int i = 3; i <= 13 && rest >> field; ++i) {
    }
    rest >> utime >> stime;
    by_name[name] += (utime + stime) * tick_ms;
  }
  return by_name;
}

inline void stop_tree(pid_t root) {
  // Taken before the signal: once the root exits its children get another parent and could not be
  // found from it.
  const auto tree = process_tree(root);
  kill(root, SIGTERM);
  const auto deadline = Clock::now() + std::chrono::seconds(5);
  int status = 0;
  // Zero means the root is still running. Its exit ends the wait early and reaps it in the same
  // call.
  while (Clock::now() < deadline && waitpid(root, &status, WNOHANG) == 0) {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  // Ends the helpers that outlived the root, and the root too if it ignored SIGTERM for five
  // seconds.
  for (const pid_t pid : tree) kill(pid, SIGKILL);
  waitpid(root, &status, WNOHANG);
}

// The largest viewable top-level window, in root coordinates.
inline std::optional<Rect> main_window(Display* display) {
  Window root_return, parent_return, *children = nullptr;
  unsigned count = 0;
  const Window root = DefaultRootWindow(display);
  if (!XQueryTree(display, root, &root_return, &parent_return, &children, &count)) {
    return std::nullopt;
  }
  std::optional<Rect> best;
  for (unsigned i = 0; i < count; ++i) {
    XWindowAttributes attributes;
    // A window can vanish after the listing. The program must have installed an X error handler
    // that returns, since Xlib's default one exits.
    if (!XGetWindowAttributes(display, children[i], &attributes)) continue;
    // Leaves out hidden windows and those too small to be a program's main window.
    if (attributes.map_state != IsViewable || attributes.width < 400 || attributes.height < 300) {
      continue;
    }
    if (!best || attributes.width * attributes.height > best->width * best->height) {
      best = Rect{attributes.x, attributes.y, attributes.width, attributes.height};
    }
  }
  if (children) XFree(children);
  return best;
}

// More than one colour in the content area, leaving out a top band where
// Chromium may put an information bar.
inline bool shows_content(Display* display, const Rect& window) {
  const int top = 60;
  // Asks for more than ten rows below the band, so the height passed to XGetImage stays positive.
  if (window.height <= top + 10) return false;
  // Reads from the root window, so it sees what is on the screen there, including another window
  // lying on top. The area must lie within the screen, or no image comes back and the answer is
  // false.
  XImage* image = XGetImage(display, DefaultRootWindow(display), window.x, window.y + top,
                            static_cast<unsigned>(window.width),
                            static_cast<unsigned>(window.height - top), AllPlanes, ZPixmap);
  if (!image) return false;
  const unsigned long first = XGetPixel(image, 0, 0);
  bool varied = false;
  // Compares every second pixel of every second row with the corner pixel, which is enough to
  // notice drawn content, and stops at the first difference.
  for (int y = 0; y < image->height && !varied; y += 2) {
    for (int x = 0; x < image->width; x += 2) {
      if (XGetPixel(image, x, y) != first) {
        varied = true;
        break;
      }
    }
  }
  XDestroyImage(image);
  return varied;
}

// Processor time of the whole tree, in ms.
inline double tree_cpu_total(pid_t root) {
  double total = 0;
  for (const auto& [name, ms] : tree_cpu(root)) total += ms;
  return total;
}

// Needs at least one value. It sorts its own copy, so the caller's order stays: {5, 1, 3} gives 3,
// and {4, 1, 3, 2} gives 2.5, the mean of the middle two.
inline double median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  const auto n = values.size();
  return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

// The process id and clock reading keep the names of separate runs and rounds apart. The caller
// removes the folder.
inline fs::path fresh_folder(const std::string& name) {
  const fs::path folder = fs::temp_directory_path() /
                          ("sagewell-bench-" + name + "-" + std::to_string(getpid()) + "-" +
                           std::to_string(Clock::now().time_since_epoch().count()));
  fs::create_directories(folder);
  return folder;
}

// Chromium in app mode showing `url` in a 1200 x 800 window at the top left, with a profile of
// its own and none of its background traffic; `extra` flags come last.
inline std::vector<std::string> chromium_app(const std::string& url, const fs::path& profile,
                                             std::vector<std::string> extra = {}) {
  // The separate user data folder also keeps Chromium from handing the page to an instance already
  // running, which would leave the spawned process with nothing to measure.
  std::vector<std::string> argv{"chromium", "--app=" + url, "--window-size=1200,800",
                                "--window-position=0,0", "--no-sandbox", "--disable-gpu",
                                "--disable-quic", "--no-first-run", "--no-default-browser-check",
                                "--disable-background-networking", "--disable-component-update",
                                "--disable-sync", "--user-data-dir=" + profile.string()};
  argv.insert(argv.end(), extra.begin(), extra.end());
  return argv;
}

}  // namespace sagewell::bench
