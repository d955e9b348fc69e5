// Cold start to first paint and memory of the desktop shell against the same
// interface build opened in Chromium in app mode, both in windows of the same
// X server. Prints medians and the shell/Chromium ratios.
//
// startup_bench <shell executable> <interface build folder> [rounds]
//
// First paint: the first moment the window's content area shows more than one
// colour (a blank page, white or the #020202 background, is one colour).
// Memory: summed over the program's whole process tree once it has drawn and
// settled for two seconds; PSS shares libraries fairly, RSS is shown too.
// httplib first: Xlib defines macros (Success, None) that clash with it.
#include <httplib.h>

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <fstream>
#include <iostream>
#include <map>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

struct Sample {
  double window_ms = 0;  // the window is on screen
  double first_paint_ms = 0;
  double pss_mib = 0;
  double rss_mib = 0;
  // Shell only: when each start-up phase was reached, ms after the spawn.
  std::map<std::string, double> phases;
};

struct Rect {
  int x = 0, y = 0, width = 0, height = 0;
};

// `trace_fd`: where the child's standard error goes (-1: nowhere).
pid_t spawn(const std::vector<std::string>& argv, const std::vector<std::string>& extra_env,
            int trace_fd = -1) {
  std::vector<std::string> env_storage(extra_env);
  for (char** e = environ; *e; ++e) env_storage.emplace_back(*e);
  std::vector<char*> env;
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
    posix_spawn_file_actions_adddup2(&actions, trace_fd, STDERR_FILENO);
  } else {
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
  }
  pid_t pid = -1;
  const int error = posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), env.data());
  posix_spawn_file_actions_destroy(&actions);
  if (error != 0) throw std::runtime_error("cannot start " + argv[0]);
  return pid;
}

std::map<pid_t, pid_t> parent_table() {
  std::map<pid_t, pid_t> parents;
  for (const auto& entry : fs::directory_iterator("/proc")) {
    const std::string name = entry.path().filename();
    if (name.find_first_not_of("0123456789") != std::string::npos) continue;
    std::ifstream stat(entry.path() / "stat");
    std::string line;
    std::getline(stat, line);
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

std::set<pid_t> process_tree(pid_t root) {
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
std::pair<double, double> tree_memory(pid_t root) {
  double pss_kib = 0, rss_kib = 0;
  for (const pid_t pid : process_tree(root)) {
    std::ifstream rollup("/proc/" + std::to_string(pid) + "/smaps_rollup");
    std::string line;
    while (std::getline(rollup, line)) {
      std::istringstream fields(line);
      std::string key;
      double kib = 0;
      if (!(fields >> key >> kib)) continue;
      if (key == "Pss:") pss_kib += kib;
      if (key == "Rss:") rss_kib += kib;
    }
  }
  return {pss_kib / 1024.0, rss_kib / 1024.0};
}

void stop_tree(pid_t root) {
  const auto tree = process_tree(root);
  kill(root, SIGTERM);
  const auto deadline = Clock::now() + std::chrono::seconds(5);
  int status = 0;
  while (Clock::now() < deadline && waitpid(root, &status, WNOHANG) == 0) {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  for (const pid_t pid : tree) kill(pid, SIGKILL);
  waitpid(root, &status, WNOHANG);
}

// The largest viewable top-level window, in root coordinates.
std::optional<Rect> main_window(Display* display) {
  Window root_return, parent_return, *children = nullptr;
  unsigned count = 0;
  const Window root = DefaultRootWindow(display);
  if (!XQueryTree(display, root, &root_return, &parent_return, &children, &count)) {
    return std::nullopt;
  }
  std::optional<Rect> best;
  for (unsigned i = 0; i < count; ++i) {
    XWindowAttributes attributes;
    if (!XGetWindowAttributes(display, children[i], &attributes)) continue;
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
bool shows_content(Display* display, const Rect& window) {
  const int top = 60;
  if (window.height <= top + 10) return false;
  XImage* image = XGetImage(display, DefaultRootWindow(display), window.x, window.y + top,
                            static_cast<unsigned>(window.width),
                            static_cast<unsigned>(window.height - top), AllPlanes, ZPixmap);
  if (!image) return false;
  const unsigned long first = XGetPixel(image, 0, 0);
  bool varied = false;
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

double ms_since(Clock::time_point start) {
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// True once a web content process runs under `root` (looked up through the
// kernel's child lists, cheap enough to poll).
bool has_web_process(pid_t root) {
  std::vector<pid_t> queue{root};
  while (!queue.empty()) {
    const pid_t pid = queue.back();
    queue.pop_back();
    std::ifstream comm("/proc/" + std::to_string(pid) + "/comm");
    std::string name;
    std::getline(comm, name);
    if (pid != root && name.starts_with("WebKitWebProces")) return true;
    std::ifstream children("/proc/" + std::to_string(pid) + "/task/" + std::to_string(pid) +
                           "/children");
    for (pid_t child; children >> child;) queue.push_back(child);
  }
  return false;
}

// "SAGEWELL_STARTUP <phase> <monotonic ms>" lines; the first time of each
// phase counts. Steady clock and the shell's clock are both CLOCK_MONOTONIC.
void read_trace(int fd, std::string& pending, std::map<std::string, double>& phases,
                Clock::time_point start) {
  char buffer[4096];
  for (ssize_t n; (n = read(fd, buffer, sizeof buffer)) > 0;) pending.append(buffer, n);
  const double start_ms =
      std::chrono::duration<double, std::milli>(start.time_since_epoch()).count();
  for (auto end = pending.find('\n'); end != std::string::npos; end = pending.find('\n')) {
    const std::string line = pending.substr(0, end);
    pending.erase(0, end + 1);
    constexpr std::string_view kMarker = "SAGEWELL_STARTUP ";
    if (!line.starts_with(kMarker)) continue;
    const auto last_space = line.rfind(' ');
    const std::string phase = line.substr(kMarker.size(), last_space - kMarker.size());
    const double at = std::atof(line.c_str() + last_space + 1) - start_ms;
    phases.emplace(phase, at);
  }
}

Sample measure(Display* display, const std::vector<std::string>& argv,
               const std::vector<std::string>& env, bool traced = false) {
  int trace[2] = {-1, -1};
  if (traced && pipe2(trace, O_NONBLOCK | O_CLOEXEC) != 0) throw std::runtime_error("pipe");
  const auto start = Clock::now();
  const pid_t pid = spawn(argv, env, trace[1]);
  if (traced) close(trace[1]);
  std::string pending;
  bool mapped = false;
  bool web_process = false;
  Sample sample;
  bool painted = false;
  while (Clock::now() - start < std::chrono::seconds(60)) {
    if (traced) {
      read_trace(trace[0], pending, sample.phases, start);
      if (!web_process && has_web_process(pid)) {
        web_process = true;
        sample.phases.emplace("web-process", ms_since(start));
      }
    }
    const auto window = main_window(display);
    if (window && !mapped) {
      mapped = true;
      sample.window_ms = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
    }
    if (window && shows_content(display, *window)) {
      sample.first_paint_ms =
          std::chrono::duration<double, std::milli>(Clock::now() - start).count();
      painted = true;
      break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  if (painted) {
    std::this_thread::sleep_for(std::chrono::seconds(2));
    std::tie(sample.pss_mib, sample.rss_mib) = tree_memory(pid);
  }
  if (traced) {
    read_trace(trace[0], pending, sample.phases, start);
    close(trace[0]);
  }
  stop_tree(pid);
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  if (!painted) throw std::runtime_error(argv[0] + " drew nothing within 60 s");
  return sample;
}

double median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  const auto n = values.size();
  return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

fs::path fresh_folder(const std::string& name) {
  const fs::path folder = fs::temp_directory_path() /
                          ("sagewell-bench-" + name + "-" + std::to_string(getpid()) + "-" +
                           std::to_string(Clock::now().time_since_epoch().count()));
  fs::create_directories(folder);
  return folder;
}

// The shell's start-up, phase by phase: the median of each phase's length.
void print_breakdown(const std::vector<Sample>& samples) {
  struct Phase {
    const char* label;
    std::function<std::optional<double>(const Sample&)> length;
  };
  const auto at = [](const Sample& s, const std::string& phase) -> std::optional<double> {
    const auto it = s.phases.find(phase);
    return it == s.phases.end() ? std::nullopt : std::optional<double>(it->second);
  };
  const auto between = [&](std::string from, std::string to) {
    return [=](const Sample& s) -> std::optional<double> {
      const auto a = at(s, from), b = at(s, to);
      if (!a || !b) return std::nullopt;
      return *b - *a;
    };
  };
  // Served files other than the document: decoding is what serving costs.
  const auto decoding = [&](const Sample& s) -> std::optional<double> {
    double total = 0;
    for (const auto& [phase, when] : s.phases) {
      if (!phase.starts_with("request ")) continue;
      const auto served = at(s, "served " + phase.substr(8));
      if (served) total += *served - when;
    }
    return total;
  };
  const auto bundle_served = [&](const Sample& s) -> std::optional<double> {
    for (const auto& [phase, when] : s.phases) {
      if (phase.starts_with("served ") && phase.ends_with(".js")) return when;
    }
    return std::nullopt;
  };
  const std::vector<Phase> phases{
      {"process start (spawn to main)", [&](const Sample& s) { return at(s, "main"); }},
      {"context on the start-up thread", between("main", "context-built")},
      {"GTK and display set-up", between("context-built", "display-ready")},
      {"window and web view created", between("display-ready", "window-opened")},
      {"web process running (after display set-up)", between("display-ready", "web-process")},
      {"document requested (after display set-up)", between("display-ready", "request /index.html")},
      {"asset decoding and serving (all files)", decoding},
      {"script evaluation (bundle served to load end)",
       [&](const Sample& s) -> std::optional<double> {
         const auto a = bundle_served(s), b = at(s, "load-finished");
         if (!a || !b) return std::nullopt;
         return *b - *a;
       }},
      {"first paint (load end to pixels)",
       [&](const Sample& s) -> std::optional<double> {
         const auto b = at(s, "load-finished");
         if (!b) return std::nullopt;
         return s.first_paint_ms - *b;
       }},
  };
  std::printf("  shell start-up breakdown (median ms):\n");
  for (const auto& phase : phases) {
    std::vector<double> values;
    for (const auto& s : samples) {
      if (const auto v = phase.length(s)) values.push_back(*v);
    }
    if (values.empty()) {
      std::printf("    %-44s   n/a\n", phase.label);
    } else {
      std::printf("    %-44s %7.1f\n", phase.label, median(values));
    }
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::cerr << "usage: startup_bench <shell executable> <interface build folder> [rounds]\n";
    return 2;
  }
  const std::string shell = argv[1];
  const std::string dist = argv[2];
  const int rounds = argc > 3 ? std::max(1, std::atoi(argv[3])) : 5;

  Display* display = XOpenDisplay(nullptr);
  if (!display) {
    std::cerr << "startup_bench: no X display (run it under xvfb-run)\n";
    return 2;
  }
  // Windows come and go while they are inspected; a vanished one is no error.
  XSetErrorHandler([](Display*, XErrorEvent*) { return 0; });

  // The same interface build served to Chromium from loopback.
  httplib::Server server;
  server.set_mount_point("/", dist);
  const int port = server.bind_to_any_port("127.0.0.1");
  std::thread serving([&] { server.listen_after_bind(); });
  const std::string url = "http://127.0.0.1:" + std::to_string(port) + "/";

  std::vector<Sample> shell_samples, chromium_samples;
  std::vector<fs::path> scratch;
  int status = 0;
  try {
    for (int round = 0; round < rounds; ++round) {
      const fs::path home = fresh_folder("shell");
      scratch.push_back(home);
      shell_samples.push_back(measure(display, {shell, "--startup-trace"},
                                      {"XDG_DATA_HOME=" + (home / "data").string(),
                                       "XDG_CACHE_HOME=" + (home / "cache").string()},
                                      /*traced=*/true));

      const fs::path profile = fresh_folder("chromium");
      scratch.push_back(profile);
      chromium_samples.push_back(measure(
          display,
          {"chromium", "--app=" + url, "--window-size=1200,800", "--window-position=0,0",
           "--no-sandbox", "--disable-gpu", "--disable-quic", "--no-first-run",
           "--no-default-browser-check", "--disable-background-networking",
           "--disable-component-update", "--disable-sync", "--user-data-dir=" + profile.string()},
          {}));
    }
    const auto column = [](const std::vector<Sample>& samples, double Sample::*field) {
      std::vector<double> values;
      for (const auto& s : samples) values.push_back(s.*field);
      return median(values);
    };
    const double shell_window = column(shell_samples, &Sample::window_ms);
    const double chromium_window = column(chromium_samples, &Sample::window_ms);
    const double shell_paint = column(shell_samples, &Sample::first_paint_ms);
    const double chromium_paint = column(chromium_samples, &Sample::first_paint_ms);
    const double shell_pss = column(shell_samples, &Sample::pss_mib);
    const double chromium_pss = column(chromium_samples, &Sample::pss_mib);
    const double shell_rss = column(shell_samples, &Sample::rss_mib);
    const double chromium_rss = column(chromium_samples, &Sample::rss_mib);
    std::printf("desktop shell vs Chromium app mode, median of %d cold starts each\n", rounds);
    std::printf("  cold start to window on screen: shell %.0f ms, chromium %.0f ms, ratio %.2f\n",
                shell_window, chromium_window, shell_window / chromium_window);
    std::printf("  cold start to first paint: shell %.0f ms, chromium %.0f ms, ratio %.2f\n",
                shell_paint, chromium_paint, shell_paint / chromium_paint);
    std::printf("  memory (PSS, process tree): shell %.1f MiB, chromium %.1f MiB, ratio %.2f\n",
                shell_pss, chromium_pss, shell_pss / chromium_pss);
    std::printf("  memory (RSS sum, process tree): shell %.1f MiB, chromium %.1f MiB, ratio %.2f\n",
                shell_rss, chromium_rss, shell_rss / chromium_rss);
    print_breakdown(shell_samples);
  } catch (const std::exception& error) {
    std::cerr << "startup_bench: " << error.what() << "\n";
    status = 1;
  }
  server.stop();
  serving.join();
  for (const auto& folder : scratch) fs::remove_all(folder);
  XCloseDisplay(display);
  return status;
}
