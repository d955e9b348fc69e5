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
// Processor time: user and system time of the process tree when the first
// paint shows, in total and by process name.
// httplib first: Xlib defines macros (Success, None) that clash with it.
#include <httplib.h>

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <iostream>

#include "bench_support.h"

namespace {

using namespace sagewell::bench;

struct Sample {
  double window_ms = 0;  // the window is on screen
  double first_paint_ms = 0;
  double pss_mib = 0;
  double rss_mib = 0;
  // Processor time the process tree had used when the first paint showed,
  // by process name: the work behind the paint, which load on the machine
  // does not stretch the way it stretches the wall-clock time.
  std::map<std::string, double> cpu_ms;
  // Shell only: when each start-up phase was reached, ms after the spawn.
  std::map<std::string, double> phases;
};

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
      sample.cpu_ms = tree_cpu(pid);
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
          chromium_app(url, profile),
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
    const auto cpu_total = [](const std::vector<Sample>& samples) {
      std::vector<double> totals;
      for (const auto& s : samples) {
        double total = 0;
        for (const auto& [name, ms] : s.cpu_ms) total += ms;
        totals.push_back(total);
      }
      return median(totals);
    };
    const double shell_cpu = cpu_total(shell_samples), chromium_cpu = cpu_total(chromium_samples);
    std::printf("  processor time to first paint (process tree): shell %.0f ms, chromium %.0f ms, "
                "ratio %.2f\n",
                shell_cpu, chromium_cpu, shell_cpu / chromium_cpu);
    for (const auto* samples : {&shell_samples, &chromium_samples}) {
      std::map<std::string, std::vector<double>> by_name;
      for (const auto& s : *samples) {
        for (const auto& [name, ms] : s.cpu_ms) by_name[name].push_back(ms);
      }
      std::printf("    %s:", samples == &shell_samples ? "shell" : "chromium");
      for (const auto& [name, values] : by_name) {
        std::printf(" %s %.0f", name.c_str(), median(values));
      }
      std::printf("\n");
    }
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
