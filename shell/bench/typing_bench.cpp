// Typing and idle cost on the main screen: the desktop shell against the same
// interface build in Chromium in app mode, both in windows of the same X
// server, both signed in to the same reference server, both fed the same real
// X key events (xdotool). Prints medians and the shell/Chromium ratios.
//
// typing_bench <shell executable> <server executable> <interface build folder> [rounds]
//
// Typing: 300 characters at 50 a second into the decision brief, then Ctrl+A
// and Ctrl+C. Keys are handled in order, so the clipboard holds the brief's
// text once every typed key has reached the field: the time until it holds
// exactly the typed text is the time until the field held all of it (a text
// that differs is a failure: keys were lost or landed elsewhere).
// Processor time: user and system time of the program's whole process tree,
// while typing (until the clipboard answered) and over 30 s idle with the
// caret blinking in the brief.
// httplib first: Xlib defines macros (Success, None) that clash with it.
#include <httplib.h>

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <iostream>

#include "bench_support.h"
#include "reference_server.h"

namespace {

using namespace sagewell::bench;
using sagewell::desktop_test::ReferenceServer;
using sagewell::desktop_test::TempDir;

constexpr int kTypedCharacters = 300;
constexpr int kKeyDelayMs = 20;  // xdotool's delay per character: 50 a second
constexpr int kIdleSeconds = 30;
constexpr const char* kUser = "typist";
constexpr const char* kPassword = "typing-bench-password";

// Where the brief's text field is once the main screen is scrolled to its end,
// in a 1200 x 800 view: its middle, well inside the field.
constexpr int kBriefX = 400;
constexpr int kBriefY = 530;

struct Sample {
  double typing_ms = 0;
  double typing_cpu_ms = 0;
  double idle_cpu_ms = 0;
};

// Reads the CLIPBOARD selection as UTF-8 text through a window of its own.
class Clipboard {
 public:
  explicit Clipboard(Display* display) : display_(display) {
    window_ = XCreateSimpleWindow(display, DefaultRootWindow(display), 0, 0, 1, 1, 0, 0, 0);
    clipboard_ = XInternAtom(display, "CLIPBOARD", False);
    utf8_ = XInternAtom(display, "UTF8_STRING", False);
    property_ = XInternAtom(display, "SAGEWELL_BENCH_CLIP", False);
  }
  ~Clipboard() { XDestroyWindow(display_, window_); }

  // Takes the selection, so what was copied before is gone.
  void claim() {
    XSetSelectionOwner(display_, clipboard_, window_, CurrentTime);
    XSync(display_, False);
  }

  // The text another program holds on the clipboard, or nothing when no
  // other program holds it yet (or does not answer within `timeout_ms`).
  std::optional<std::string> read(int timeout_ms) {
    const Window owner = XGetSelectionOwner(display_, clipboard_);
    if (owner == None || owner == window_) return std::nullopt;
    XConvertSelection(display_, clipboard_, utf8_, property_, window_, CurrentTime);
    XFlush(display_);
    const auto deadline = Clock::now() + std::chrono::milliseconds(timeout_ms);
    XEvent event;
    while (!XCheckTypedWindowEvent(display_, window_, SelectionNotify, &event)) {
      if (Clock::now() > deadline) return std::nullopt;
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    if (event.xselection.property == None) return std::nullopt;
    Atom type;
    int format;
    unsigned long count, remaining;
    unsigned char* data = nullptr;
    XGetWindowProperty(display_, window_, property_, 0, LONG_MAX / 4, True, AnyPropertyType, &type,
                       &format, &count, &remaining, &data);
    std::string text = data ? std::string(reinterpret_cast<char*>(data), count) : std::string();
    if (data) XFree(data);
    return text;
  }

 private:
  Display* display_;
  Window window_;
  Atom clipboard_, utf8_, property_;
};

// A brief of plain words, numbers and punctuation that every keyboard layout
// types without dead keys, and no line break (Enter would start a run).
std::string brief_text() {
  const std::string words =
      "Should the bakery open a second store in Beaverton by March, wait a year, or start "
      "with a delivery kitchen first. Rent is 42000 a month, staff 28000, sales 150000 after "
      "a six month ramp and we hold 350000 in cash. ";
  std::string text;
  while (text.size() < kTypedCharacters) text += words;
  text.resize(kTypedCharacters);
  if (text.back() == ' ') text.back() = '.';
  return text;
}

void xdotool(const std::string& arguments) {
  const std::string command = "xdotool " + arguments;
  if (std::system(command.c_str()) != 0) throw std::runtime_error("failed: " + command);
}

std::string quoted(const std::string& text) { return "'" + text + "'"; }

// From a started program to the signed-in main screen with the caret in the
// brief: sign in as a user types, scroll to the end, click into the brief.
void reach_brief(Display* display, const std::string& name) {
  std::optional<Rect> window;
  const auto start = Clock::now();
  while (!(window = main_window(display)) || !shows_content(display, *window)) {
    if (Clock::now() - start > std::chrono::seconds(60)) {
      throw std::runtime_error(name + " drew nothing within 60 s");
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  // The sign-in form is revealed (and focused) 1.8 s after the first paint.
  std::this_thread::sleep_for(std::chrono::seconds(4));
  xdotool("type --delay 40 " + quoted(kUser));
  xdotool("key Tab");
  xdotool("type --delay 40 " + quoted(kPassword));
  xdotool("key Return");
  std::this_thread::sleep_for(std::chrono::seconds(7));
  const auto at = [&](int x, int y) {
    return std::to_string(window->x + x) + " " + std::to_string(window->y + y);
  };
  xdotool("mousemove " + at(600, 40) + " click 1");
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  xdotool("key End");
  std::this_thread::sleep_for(std::chrono::milliseconds(1500));
  xdotool("mousemove " + at(kBriefX, kBriefY) + " click 1");
  xdotool("mousemove " + at(kBriefX, 780));  // the pointer off the field
  std::this_thread::sleep_for(std::chrono::seconds(2));
}

Sample measure(Display* display, const std::string& name, const std::vector<std::string>& argv,
               const std::vector<std::string>& env) {
  const pid_t pid = spawn(argv, env);
  Sample sample;
  try {
    reach_brief(display, name);

    const double idle_start = tree_cpu_total(pid);
    std::this_thread::sleep_for(std::chrono::seconds(kIdleSeconds));
    sample.idle_cpu_ms = tree_cpu_total(pid) - idle_start;

    Clipboard clipboard(display);
    clipboard.claim();
    const std::string text = brief_text();
    const double typing_start_cpu = tree_cpu_total(pid);
    const auto typing_start = Clock::now();
    xdotool("type --delay " + std::to_string(kKeyDelayMs) + " " + quoted(text));
    xdotool("key ctrl+a ctrl+c");
    std::optional<std::string> held;
    while (!(held = clipboard.read(50))) {
      if (Clock::now() - typing_start > std::chrono::seconds(180)) {
        throw std::runtime_error(name + ": the brief never reached the clipboard");
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    sample.typing_ms = std::chrono::duration<double, std::milli>(Clock::now() - typing_start).count();
    sample.typing_cpu_ms = tree_cpu_total(pid) - typing_start_cpu;
    if (*held != text) {
      throw std::runtime_error(name + ": the brief holds " + std::to_string(held->size()) +
                               " characters that differ from the " +
                               std::to_string(text.size()) + " typed: \"" + *held + "\"");
    }
  } catch (...) {
    stop_tree(pid);
    throw;
  }
  stop_tree(pid);
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  return sample;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 4) {
    std::cerr << "usage: typing_bench <shell executable> <server executable> "
                 "<interface build folder> [rounds]\n";
    return 2;
  }
  const std::string shell = argv[1];
  const std::string server_binary = argv[2];
  const std::string dist = argv[3];
  const int rounds = argc > 4 ? std::max(1, std::atoi(argv[4])) : 3;

  Display* display = XOpenDisplay(nullptr);
  if (!display) {
    std::cerr << "typing_bench: no X display (run it under xvfb-run)\n";
    return 2;
  }
  XSetErrorHandler([](Display*, XErrorEvent*) { return 0; });

  int status = 0;
  std::vector<fs::path> scratch;
  try {
    TempDir server_home;
    ReferenceServer server(server_binary, server_home.path(), kUser, kPassword);

    // The same interface build served to Chromium from loopback; the start
    // page points the interface at the reference server the way a user's
    // choice on the login screen is kept, then opens it.
    httplib::Server assets;
    assets.set_mount_point("/", dist);
    const std::string start_page =
        "<!doctype html><script>localStorage.setItem('sagewell_api_url', '" + server.url() +
        "'); location.replace('/');</script>";
    assets.Get("/bench-start.html", [&](const httplib::Request&, httplib::Response& response) {
      response.set_content(start_page, "text/html");
    });
    const int port = assets.bind_to_any_port("127.0.0.1");
    std::thread serving([&] { assets.listen_after_bind(); });
    const std::string url = "http://127.0.0.1:" + std::to_string(port) + "/bench-start.html";

    std::vector<Sample> shell_samples, chromium_samples;
    try {
      for (int round = 0; round < rounds; ++round) {
        const fs::path home = fresh_folder("typing-shell");
        scratch.push_back(home);
        shell_samples.push_back(measure(display, "shell", {shell},
                                        {"XDG_DATA_HOME=" + (home / "data").string(),
                                         "XDG_CACHE_HOME=" + (home / "cache").string(),
                                         "XDG_CONFIG_HOME=" + (home / "config").string(),
                                         "SAGEWELL_SERVER_URL=" + server.url()}));
        const fs::path profile = fresh_folder("typing-chromium");
        scratch.push_back(profile);
        chromium_samples.push_back(measure(
            display, "chromium",
            chromium_app(url, profile, {"--test-type", "--password-store=basic"}),
            {}));
      }
    } catch (...) {
      assets.stop();
      serving.join();
      throw;
    }
    assets.stop();
    serving.join();

    const auto column = [](const std::vector<Sample>& samples, double Sample::*field) {
      std::vector<double> values;
      for (const auto& s : samples) values.push_back(s.*field);
      return median(values);
    };
    const auto line = [&](const char* what, double Sample::*field, const char* target) {
      const double a = column(shell_samples, field), b = column(chromium_samples, field);
      std::printf("  %s: shell %.0f ms, chromium %.0f ms, ratio %.2f (target at most %s)\n", what,
                  a, b, a / b, target);
    };
    std::printf("desktop shell vs Chromium app mode on the main screen, median of %d rounds each\n",
                rounds);
    line("300 characters typed at 50 a second, until the brief holds them", &Sample::typing_ms,
         "1.10");
    line("processor time while typing (process tree)", &Sample::typing_cpu_ms, "1.50");
    line("processor time over 30 s idle, caret in the brief (process tree)", &Sample::idle_cpu_ms,
         "1.00");
  } catch (const std::exception& error) {
    std::cerr << "typing_bench: " << error.what() << "\n";
    status = 1;
  }
  for (const auto& folder : scratch) fs::remove_all(folder);
  XCloseDisplay(display);
  return status;
}
