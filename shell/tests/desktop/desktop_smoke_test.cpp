// Drives the real sagewell-client executable under Xvfb through WebKitWebDriver.
#include <httplib.h>
#include <ifaddrs.h>
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <sstream>
#include <thread>

#include "webdriver_client.h"

// Handed to posix_spawn in run_with_test_script, so a directly started program sees the XDG
// variables that DesktopEnvironment::SetUp sets.
extern char** environ;

namespace sagewell::desktop_test {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

const std::string kBinary = SAGEWELL_SHELL_BINARY;

// A file that cannot be opened yields an empty string, not an error: the iterator over a failed
// stream equals the end iterator at once. The polling loops below rely on this, since the log of
// opened addresses does not exist until the first address is recorded.
std::string read_text(const fs::path& file) {
  std::ifstream in(file);
  return {std::istreambuf_iterator<char>(in), {}};
}

// A private home for the program: data and cache folders, and a stand-in
// system browser that records every address it is asked to open.
class DesktopEnvironment : public ::testing::Environment {
 public:
  // Order matters: the files come first, then the variables that point at them, and the WebDriver
  // service last, so that whatever it starts inherits the private home instead of the user's own
  // folders.
  void SetUp() override {
    // mkdtemp replaces the XXXXXX in place, so the pattern has to be a writable array and not a
    // pointer to a literal.
    char pattern[] = "/tmp/sagewell-desktop-XXXXXX";
    root_ = mkdtemp(pattern);
    fs::create_directories(root_ / "data/applications");
    fs::create_directories(root_ / "config");
    fs::create_directories(root_ / "cache");
    const fs::path browser = root_ / "fake-browser";
    // Appends one address per line and is not cleared between tests, so a test has to search the
    // log for its own address instead of comparing the whole text. The temporary stream closes at
    // the end of the statement, which leaves the script complete before it is made executable.
    std::ofstream(browser) << "#!/bin/sh\nprintf '%s\\n' \"$1\" >> '" << opened_log().string()
                           << "'\n";
    fs::permissions(browser, fs::perms::owner_all);
    // The %u in Exec stands for a single address, which reaches the script above as $1.
    std::ofstream(root_ / "data/applications/sagewell-test-browser.desktop")
        << "[Desktop Entry]\nType=Application\nName=Test Browser\nExec=" << browser.string()
        << " %u\nMimeType=x-scheme-handler/http;x-scheme-handler/https;"
           "x-scheme-handler/mailto;\nNoDisplay=true\n";
    fs::create_directories(downloads());
    // Every save dialog answers with the download folder.
    std::ofstream(save_answers()) << downloads().string() << "/\n";
    std::ofstream(root_ / "config/user-dirs.dirs")
        << "XDG_DOWNLOAD_DIR=\"" << downloads().string() << "\"\n";
    // The entries refer to the desktop file by its file name under data/applications. Renaming
    // that file without changing these lines would leave the three schemes without the recording
    // browser.
    std::ofstream(root_ / "config/mimeapps.list")
        << "[Default Applications]\n"
           "x-scheme-handler/http=sagewell-test-browser.desktop\n"
           "x-scheme-handler/https=sagewell-test-browser.desktop\n"
           "x-scheme-handler/mailto=sagewell-test-browser.desktop\n";
    setenv("XDG_DATA_HOME", (root_ / "data").c_str(), 1);
    setenv("XDG_CONFIG_HOME", (root_ / "config").c_str(), 1);
    setenv("XDG_CACHE_HOME", (root_ / "cache").c_str(), 1);
    // Narrows the system-wide lookup to one folder, so desktop files and defaults in other data
    // folders of the machine do not take part.
    setenv("XDG_DATA_DIRS", "/usr/share", 1);
    service_ = std::make_unique<WebDriverService>();
  }

  void TearDown() override {
    // The service goes before its folder does. It is held in a static member, so without the reset
    // it would live on until the process exits, after its home had been removed.
    service_.reset();
    fs::remove_all(root_);
  }

  static fs::path opened_log() { return root_ / "opened-uris.txt"; }
  static fs::path downloads() { return root_ / "downloads"; }
  static fs::path save_answers() { return root_ / "save-answers"; }
  // Arguments for runs driven through WebDriver. The path is built from root_ at the time of the
  // call, so this is usable only after SetUp.
  static std::vector<std::string> program_args() {
    return {"--automation", "--test-save-answers=" + save_answers().string()};
  }
  static const WebDriverService& service() { return *service_; }

 private:
  // Static so that fixtures and tests can reach the paths and the service without holding the
  // environment object. Both are meaningful only between SetUp and TearDown.
  static inline fs::path root_;
  static inline std::unique_ptr<WebDriverService> service_;
};

// Loopback and, when the machine has one, non-loopback analysis-server
// stand-ins that allow any origin, as the analysis server does.
class AnalysisServer {
 public:
  explicit AnalysisServer(const std::string& host) : host_(host) {
    // Sends the caller's Origin header back in the body, which lets a test check the origin the
    // page's request carried. The wildcard header is what permits a page of another origin to read
    // the reply.
    server_.Get("/health", [](const httplib::Request& request, httplib::Response& response) {
      response.set_header("Access-Control-Allow-Origin", "*");
      response.set_content(json{{"status", "ok"}, {"origin", request.get_header_value("Origin")}}
                               .dump(),
                           "application/json");
    });
    server_.Get("/elsewhere", [](const httplib::Request&, httplib::Response& response) {
      response.set_content("<title>elsewhere</title>", "text/html");
    });
    server_.set_keep_alive_max_count(1);  // no idle connections to wait for on stop
    // Binding happens before the thread starts, so port_ is already set when the constructor
    // returns and url() can be used straight away.
    port_ = server_.bind_to_any_port(host);
    thread_ = std::thread([this] { server_.listen_after_bind(); });
  }
  ~AnalysisServer() {
    // stop() makes listen_after_bind return, which lets the join finish. Destroying a thread that
    // is still joinable would terminate the test program.
    server_.stop();
    thread_.join();
  }
  std::string url(std::string_view path) const {
    return "http://" + host_ + ":" + std::to_string(port_) + std::string(path);
  }

 private:
  std::string host_;
  httplib::Server server_;
  int port_ = 0;
  std::thread thread_;
};

// Gives the first IPv4 address outside the loopback range, or an empty string when there is none
// or the interfaces cannot be listed. Callers treat empty as "skip this case".
std::string non_loopback_ipv4() {
  ifaddrs* list = nullptr;
  std::string found;
  if (getifaddrs(&list) != 0) return found;
  for (ifaddrs* it = list; it && found.empty(); it = it->ifa_next) {
    // An interface without an address has a null ifa_addr, so that test must come before the
    // family is read. The family test in turn makes the cast to sockaddr_in below valid.
    if (!it->ifa_addr || it->ifa_addr->sa_family != AF_INET) continue;
    char text[INET_ADDRSTRLEN];
    inet_ntop(AF_INET, &reinterpret_cast<sockaddr_in*>(it->ifa_addr)->sin_addr, text, sizeof text);
    // The prefix covers the whole 127 block, not just the usual loopback address. The text is
    // copied into found, so the result outlives the freed list.
    if (!std::string_view(text).starts_with("127.")) found = text;
  }
  freeifaddrs(list);
  return found;
}

// Made for polling with wait_until: a driver error, such as one raised while the page is being
// replaced, counts as "not yet" and does not end the test.
bool interface_drawn(WebDriverSession& session) {
  try {
    // A complete document is not enough, because the root element can still be empty at that
    // point. A first child under it shows that the interface has put something there.
    return session
        .execute("return document.readyState === 'complete' && "
                 "document.getElementById('root') !== null && "
                 "document.getElementById('root').childElementCount > 0;")
        .get<bool>();
  } catch (const WebDriverError&) {
    return false;
  }
}

// Settles an invoke in the page as {ok, value} or {ok, error} for inspection.
json invoke(WebDriverSession& session, const std::string& command, const json& args = json::object()) {
  // Both outcomes of the promise become ordinary values, so a refused command comes back as ok
  // false with its error text and tests can compare it like any other reply. The command and its
  // arguments travel as script arguments, which avoids quoting them into the source.
  return session.execute(
      "return window.__SAGEWELL_SHELL__.invoke(arguments[0], arguments[1]).then("
      "  (value) => ({ ok: true, value }), (error) => ({ ok: false, error: String(error) }));",
      json::array({command, args}));
}

// The tests of this suite share one running program and one page. Whatever a test changes carries
// over to the next, so a test that leaves the page or adds a frame has to put things back before
// it ends.
class Desktop : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    session_ = new WebDriverSession(DesktopEnvironment::service(), kBinary, DesktopEnvironment::program_args());
    ASSERT_TRUE(wait_until([] { return interface_drawn(*session_); }, 20000));
  }
  static void TearDownTestSuite() {
    // Ends the program before the DesktopRuns tests start. One of them finds its window by title,
    // and a leftover window with the same title would be matched too.
    delete session_;
    session_ = nullptr;
  }
  WebDriverSession& session() { return *session_; }

  static inline WebDriverSession* session_ = nullptr;
};

TEST_F(Desktop, WindowHasTheTitleAndInnerSize) {
  // --sync waits until a matching window appears, and timeout limits that wait to ten seconds. If
  // none appears the output is empty, which the assertion below reports.
  const std::string window = run_command("timeout 10 xdotool search --sync --onlyvisible --name '^Sagewell Client$' | head -1");
  ASSERT_FALSE(window.empty());
  EXPECT_EQ(run_command("xdotool getwindowname " + window), "Sagewell Client");
  const json size = session().execute("return [window.innerWidth, window.innerHeight];");
  EXPECT_EQ(size, json::array({1200, 800}));
  // The page's inner size and the X window's size are both 1200 by 800, so nothing such as a menu
  // or title bar takes room from the page inside the window.
  EXPECT_NE(run_command("xdotool getwindowgeometry " + window).find("Geometry: 1200x800"),
            std::string::npos);
}

TEST_F(Desktop, InterfaceRendersFromTheEmbeddedAssetsUnderThePolicy) {
  EXPECT_EQ(session().url(), "sagewell://localhost/index.html");
  EXPECT_EQ(session().title(), "Sagewell Client");
  // An inline script that the policy allows runs during append, so its flag can be read in the
  // same script. A style element whose content was refused has a null sheet, which is how
  // stylesApplied notices it.
  const json page = session().execute(R"JS(
    const scripts = [...document.querySelectorAll('script[src]')].map((s) => s.src);
    const styles = [...document.querySelectorAll('style')];
    const meta = document.querySelector('meta[http-equiv="Content-Security-Policy"]');
    const probe = document.createElement('script');
    probe.textContent = 'window.__inlineScriptRan = true;';
    document.head.append(probe);
    return {
      scripts,
      stylesApplied: styles.length > 0 && styles.every((s) => s.sheet !== null),
      policy: meta ? meta.content : null,
      inlineScriptRan: window.__inlineScriptRan === true,
      secureContext: window.isSecureContext,
    };
  )JS");
  ASSERT_FALSE(page["scripts"].empty());
  for (const auto& src : page["scripts"]) {
    EXPECT_TRUE(src.get<std::string>().starts_with("sagewell://localhost/")) << src;
  }
  EXPECT_TRUE(page["stylesApplied"].get<bool>()) << "the inline style element lost its nonce";
  EXPECT_TRUE(page["policy"].get<std::string>().starts_with("default-src 'self'; connect-src"));
  EXPECT_FALSE(page["inlineScriptRan"].get<bool>()) << "inline scripts must be refused";
  EXPECT_TRUE(page["secureContext"].get<bool>()) << "clipboard and crypto need a secure context";

  // The window as the X server shows it (the engine's own snapshot cannot see
  // composited content under Xvfb).
  fs::create_directories(SAGEWELL_ARTIFACTS_DIR);
  const fs::path shot = fs::path(SAGEWELL_ARTIFACTS_DIR) / "desktop-smoke.png";
  // Removes the picture of an earlier run, which could otherwise satisfy the checks below although
  // nothing was captured this time.
  fs::remove(shot);
  const std::string window =
      run_command("timeout 10 xdotool search --sync --onlyvisible --name '^Sagewell Client$' | head -1");
  const auto colour_count = [&] {
    // The %k format prints the number of distinct colours. If convert prints nothing, atoi gives
    // 0, which counts as not drawn.
    return std::atoi(run_command("convert '" + shot.string() + "' -format %k info:").c_str());
  };
  // The first composited frame can lag the document by a moment.
  wait_until(
      [&] {
        run_command("import -window " + window + " '" + shot.string() + "'");
        return colour_count() > 1;
      },
      5000);
  ASSERT_TRUE(fs::exists(shot));
  EXPECT_GT(colour_count(), 1) << "the window shows one flat colour: nothing drawn";
}

// Requests of the page go through the same resolution as the document's own.
TEST_F(Desktop, ServingFollowsThePathRules) {
  // Three cases: the script's own address with a slash added still yields the script; a path that
  // names no asset yields the document; and in the third, the URL parser resolves the dot segment
  // before the request is sent, so /x is asked for and the document comes back again.
  const json served = session().execute(R"JS(
    const script = document.querySelector('script[src]').src;
    const read = (path) => fetch(path).then(async (r) => ({
      status: r.status, type: r.headers.get('content-type'), head: (await r.text()).slice(0, 15) }));
    return Promise.all([read(script + '/'), read('/history/screen'), read('/%61ssets/../x')]);
  )JS");
  ASSERT_EQ(served.size(), 3u) << served.dump();
  EXPECT_EQ(served[0]["status"], 200);
  EXPECT_EQ(served[0]["type"], "text/javascript");
  // rfind with position 0 can match only at the very start, so this says that the text does not
  // begin with "<", as the document would.
  EXPECT_NE(served[0]["head"].get<std::string>().rfind("<", 0), 0u) << "the bundle, not the document";
  for (const auto& document : {served[1], served[2]}) {
    EXPECT_EQ(document["type"], "text/html");
    EXPECT_EQ(document["head"].get<std::string>().substr(0, 9), "<!doctype") << document.dump();
  }
}

TEST_F(Desktop, InstallInfoAndVersionAnswerThroughTheBridge) {
  const json info = invoke(session(), "app_install_info");
  ASSERT_TRUE(info["ok"].get<bool>()) << info.dump();
  const fs::path executable = fs::canonical(kBinary);
  // The paths are built from the canonical executable path, so a build folder reached through a
  // symbolic link is expected in its resolved form. The version is written out here and in the
  // app:version check, and all of these must change together with the program's version.
  EXPECT_EQ(info["value"],
            json::parse(R"({"runningVersion":"0.1.86","executablePath":")" +
                        executable.string() + R"(","bundlePath":")" +
                        executable.parent_path().string() +
                        R"(","bundleVersion":"0.1.86","installableBundle":false,)"
                        R"("bundleVersionMatchesRunning":true,"detail":"This copy was not )"
                        R"(installed by the Sagewell Client installer, so it cannot update )"
                        R"(itself."})"));
  EXPECT_EQ(invoke(session(), "app_install_info"), info);
  EXPECT_EQ(invoke(session(), "app:version")["value"], "0.1.86");
  EXPECT_EQ(invoke(session(), "ping")["value"], "ok");
  // A folder that does not exist is a valid question with the answer null, while leaving the
  // argument out, as in the next call, is an error.
  EXPECT_EQ(invoke(session(), "app_bundle_version", {{"bundlePath", "/no/such/folder"}}),
            json({{"ok", true}, {"value", nullptr}}));
  EXPECT_EQ(invoke(session(), "app_bundle_version"),
            json({{"ok", false},
                  {"error",
                   "invalid args `bundlePath` for command `app_bundle_version`: expected a text"}}));
}

TEST_F(Desktop, UngrantedCommandsAreRefusedAndPageCodeCannotPostDirectly) {
  EXPECT_EQ(invoke(session(), "window:close"),
            json({{"ok", false}, {"error", "command `window:close` not allowed for window `main`"}}));
  // The message handler lives only in the bridge's own script world: page code
  // has nothing to post to, with or without a key.
  EXPECT_EQ(session().execute("const h = window.webkit && window.webkit.messageHandlers;"
                              "return typeof (h && h.sagewell);"),
            "undefined");
}

TEST_F(Desktop, AFrameOfAnotherOriginGetsNoBridge) {
  // A sandboxed frame has an opaque origin although it is served by the shell.
  session().execute(R"JS(
    const frame = document.createElement('iframe');
    frame.id = 'foreign';
    frame.setAttribute('sandbox', 'allow-scripts');
    frame.src = '/elsewhere';
    document.body.append(frame);
    return new Promise((resolve) => frame.addEventListener('load', () => resolve(true)));
  )JS");
  session().switch_to_frame(0);
  // Tries the handler directly if the frame can see one, with a plain message that has the command
  // but no key. A null reply means there was nothing to post to.
  const json inside = session().execute(R"JS(
    const handlers = window.webkit && window.webkit.messageHandlers;
    const reply = handlers && handlers.sagewell
      ? handlers.sagewell.postMessage(JSON.stringify({ cmd: 'app_install_info', args: {} }))
      : Promise.resolve(null);
    return reply.then((r) => ({ origin: String(window.origin), bridge: typeof window.__SAGEWELL_SHELL__, reply: r }));
  )JS");
  // Returns to the main page and removes the frame before the checks, so the shared session is
  // back in its usual state for later tests whatever the checks find.
  session().switch_to_parent_frame();
  session().execute("document.getElementById('foreign').remove();");
  // A sandbox without allow-same-origin gives the frame an opaque origin, which is written as the
  // text "null".
  EXPECT_EQ(inside["origin"], "null");
  EXPECT_EQ(inside["bridge"], "undefined");
  // Two outcomes pass: no handler in the frame, or a handler that answers with a refusal.
  if (!inside["reply"].is_null()) {
    EXPECT_FALSE(json::parse(inside["reply"].get<std::string>())["ok"].get<bool>());
  }
}

TEST_F(Desktop, ABlankPageGetsNoBridge) {
  session().navigate("about:blank");
  const json blank = session().execute(
      "return { bridge: typeof window.__SAGEWELL_SHELL__, href: location.href };");
  // Goes back to the interface before checking the collected values, because the other tests of
  // the suite expect it to be loaded.
  session().navigate("sagewell://localhost/index.html");
  ASSERT_TRUE(wait_until([&] { return interface_drawn(session()); }, 20000));
  EXPECT_EQ(blank["href"], "about:blank");
  EXPECT_EQ(blank["bridge"], "undefined");
  EXPECT_EQ(session().execute("return typeof window.__SAGEWELL_SHELL__;"), "object");
}

TEST_F(Desktop, NavigationAwayOpensTheSystemBrowserNotTheWindow) {
  AnalysisServer server("127.0.0.1");
  const std::string page = server.url("/elsewhere");
  // The address has a live page behind it, so a window that followed the navigation would really
  // show it and fail the url check below.
  session().execute("location.assign(arguments[0]);", json::array({page}));
  std::string opened;
  EXPECT_TRUE(wait_until(
      [&] {
        // Earlier addresses are still in the log, so the search is for this server's full address,
        // port included. The text is kept outside the lambda to be shown if the wait fails.
        opened = read_text(DesktopEnvironment::opened_log());
        return opened.find(page) != std::string::npos;
      },
      10000))
      << opened;
  EXPECT_EQ(session().url(), "sagewell://localhost/index.html");
  EXPECT_EQ(session().execute("return typeof window.__SAGEWELL_SHELL__;"), "object");
}

// How the interface saves reports and logs: links to in-memory data with a
// download attribute. The shell asks where to save each (the test answers with
// the download folder); the file lands there and the view stays.
TEST_F(Desktop, InMemoryFilesAreSavedAsDownloads) {
  // href_expression is pasted in as JavaScript source, so a plain address must bring its own
  // quotes, as the data: one does. The name is passed as an argument and needs none.
  const auto save = [&](const std::string& href_expression, const std::string& name) {
    session().execute("const a = document.createElement('a'); a.href = " + href_expression +
                      "; a.download = arguments[0]; document.body.append(a); a.click(); a.remove();",
                      json::array({name}));
  };
  const auto saved = [&](const std::string& name) {
    const fs::path file = DesktopEnvironment::downloads() / name;
    return fs::exists(file) ? read_text(file) : std::string("(missing)");
  };
  // One save per click, as a user saves one file at a time.
  save("URL.createObjectURL(new Blob(['# report'], { type: 'text/markdown' }))", "report.md");
  // Waits for the full content and not just for the file, which may exist for a moment before its
  // text has been written.
  EXPECT_TRUE(wait_until([&] { return saved("report.md") == "# report"; }, 10000))
      << saved("report.md");
  // The %2C is an encoded comma, so the saved file must hold "a,b" and not the encoded text.
  save("'data:text/csv,a%2Cb'", "errors.csv");
  EXPECT_TRUE(wait_until([&] { return saved("errors.csv") == "a,b"; }, 10000))
      << saved("errors.csv");
  EXPECT_EQ(session().url(), "sagewell://localhost/index.html");
}

TEST_F(Desktop, PermissionRequestsAreDenied) {
  // Refusals and absent interfaces are turned into strings, so one refusal does not reject
  // Promise.all and hide the other two results.
  const json result = session().execute(R"JS(
    const geolocation = new Promise((resolve) =>
      navigator.geolocation
        ? navigator.geolocation.getCurrentPosition(() => resolve('granted'), (e) => resolve('code ' + e.code))
        : resolve('absent'));
    const notifications = typeof Notification === 'undefined'
      ? Promise.resolve('absent') : Notification.requestPermission();
    const media = navigator.mediaDevices && navigator.mediaDevices.getUserMedia
      ? navigator.mediaDevices.getUserMedia({ audio: true }).then(() => 'granted', (e) => e.name)
      : Promise.resolve('absent');
    return Promise.all([geolocation, notifications, media]);
  )JS");
  ASSERT_EQ(result.size(), 3u) << result.dump();
  EXPECT_EQ(result[0], "code 1");  // PERMISSION_DENIED
  EXPECT_EQ(result[1], "denied");
  // The reason can differ, for example a refusal, no microphone or an absent interface, so only a
  // grant is ruled out.
  EXPECT_NE(result[2], "granted");
}

TEST_F(Desktop, ThePageReachesAnalysisServersOverHttp) {
  // Held by pointer because each server's thread has captured its this pointer, so the object must
  // stay at one address while the vector grows.
  std::vector<std::unique_ptr<AnalysisServer>> servers;
  servers.push_back(std::make_unique<AnalysisServer>("127.0.0.1"));
  const std::string other = non_loopback_ipv4();
  if (!other.empty()) servers.push_back(std::make_unique<AnalysisServer>(other));
  for (const auto& server : servers) {
    const json reply = session().execute(
        "return fetch(arguments[0]).then((r) => r.json()).catch((e) => ({ error: String(e) }));",
        json::array({server->url("/health")}));
    // The echoed origin shows that the request came from the page under its own scheme, and
    // reading the body at all shows that the page's policy allowed the connection.
    EXPECT_EQ(reply, json({{"status", "ok"}, {"origin", "sagewell://localhost"}}))
        << server->url("/health");
  }
}

// No icon theme on this machine has the program's icon: the window shows the
// built-in 16 x 16 one. It may not shrink below the minimum size.
TEST_F(Desktop, WindowHasTheBuiltInIconAndAMinimumSize) {
  const std::string window = run_command("timeout 10 xdotool search --sync --onlyvisible --name '^Sagewell Client$' | head -1");
  ASSERT_FALSE(window.empty());
  EXPECT_NE(run_command("xprop -id " + window + " _NET_WM_ICON | head -2").find("Icon (16 x 16)"),
            std::string::npos);
  // Xvfb has no window manager to enforce it: the window asks for it in its
  // size hints, which is what window managers honour.
  EXPECT_NE(run_command("xprop -id " + window + " WM_NORMAL_HINTS").find(
                "program specified minimum size: 900 by 600"),
            std::string::npos);
}

// The defaults, an empty result and -1, are what a caller gets when the program could not be
// started.
struct ScriptRun {
  std::string result;  // JSON text of the script's value
  int exit_status = -1;
};

// One run of the program as users start it (no automation, so the web view
// uses the program's own storage), with a test script; ended with SIGTERM
// once the script has answered.
ScriptRun run_with_test_script(const std::string& script) {
  // The program's standard output goes into this pipe, where the answer is looked for among
  // whatever else it prints.
  int out[2];
  if (pipe(out) != 0) return {};
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
  posix_spawn_file_actions_addclose(&actions, out[0]);
  const std::string arg = "--test-script=" + script;
  char* argv[] = {const_cast<char*>(kBinary.c_str()), const_cast<char*>(arg.c_str()), nullptr};
  pid_t pid = -1;
  const int spawned = posix_spawn(&pid, kBinary.c_str(), &actions, nullptr, argv, environ);
  posix_spawn_file_actions_destroy(&actions);
  // The parent must give up its copy of the write end. While it is open, read would not report the
  // end of the output after the program exits, and the loop below would run on to its deadline.
  close(out[1]);
  ScriptRun run;
  if (spawned != 0) {
    close(out[0]);
    return run;
  }
  constexpr std::string_view kMarker = "SAGEWELL_TEST_RESULT ";
  std::string output;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  // Ends on the first newline after the marker, not on just any newline. While the marker is
  // absent the inner find gives npos, and a search from npos finds nothing, so other output keeps
  // the loop going.
  while (output.find('\n', output.find(kMarker)) == std::string::npos &&
         std::chrono::steady_clock::now() < deadline) {
    pollfd ready{out[0], POLLIN, 0};
    // Waits at most 200 ms at a time, so a silent program cannot hold the loop much beyond the 30
    // second deadline.
    if (poll(&ready, 1, 200) <= 0) continue;
    char buffer[4096];
    const ssize_t n = read(out[0], buffer, sizeof buffer);
    if (n <= 0) break;
    output.append(buffer, static_cast<std::size_t>(n));
  }
  close(out[0]);
  const auto at = output.find(kMarker);
  if (at != std::string::npos) {
    const auto start = at + kMarker.size();
    // From the line SAGEWELL_TEST_RESULT "a" this keeps "a" with its quotes, as JSON text. If time
    // ran out before the newline came, find gives npos, the length becomes huge, and substr takes
    // all that is left.
    run.result = output.substr(start, output.find('\n', start) - start);
  }
  // Even if the program has already ended, its process id stays reserved until waitpid collects
  // it, so the signal cannot hit an unrelated process.
  kill(pid, SIGTERM);
  int status = 0;
  waitpid(pid, &status, 0);
  // Follows the shell's convention for a death by signal: a program killed by SIGTERM, signal 15,
  // gives 143, while one that handles it and exits normally gives its own status, 0 for a clean
  // end.
  run.exit_status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  return run;
}

// Under automation WebDriver owns new windows, so this runs the program as
// users do. Scripts run by the shell count as user gestures.
TEST(DesktopRuns, NewWindowsOpenInTheSystemBrowser) {
  // The value of the last expression is the answer, so location.href, read after both attempts,
  // shows whether the window kept its own page.
  const ScriptRun run = run_with_test_script(
      "window.open('https://example.invalid/docs');"
      "const a = document.createElement('a'); a.href = 'mailto:support@example.invalid';"
      "a.target = '_blank'; document.body.append(a); a.click(); a.remove();"
      "location.href");
  EXPECT_EQ(run.result, "\"sagewell://localhost/index.html\"");
  std::string opened;
  EXPECT_TRUE(wait_until(
      [&] {
        opened = read_text(DesktopEnvironment::opened_log());
        return opened.find("https://example.invalid/docs") != std::string::npos &&
               opened.find("mailto:support@example.invalid") != std::string::npos;
      },
      10000))
      << opened;
}

TEST(DesktopRuns, LocalStorageSurvivesARestartOfTheProgram) {
  // The process id makes the value differ from run to run, so a value left by another run would
  // not pass.
  const std::string value = "kept-" + std::to_string(getpid());
  const ScriptRun first = run_with_test_script(
      "localStorage.setItem('sagewell_smoke', '" + value + "'); localStorage.getItem('sagewell_smoke')");
  EXPECT_EQ(first.result, "\"" + value + "\"");
  EXPECT_EQ(first.exit_status, 0) << "SIGTERM must end the run cleanly";
  // This run only reads, and the first program has been waited for by now, so the value can come
  // only from what was stored. A lost value would come back as the text null.
  const ScriptRun second = run_with_test_script("localStorage.getItem('sagewell_smoke')");
  EXPECT_EQ(second.result, "\"" + value + "\"");
  EXPECT_EQ(second.exit_status, 0);
}

TEST(DesktopRuns, RestartStartsANewCopyAndEndsThisOne) {
  // Uses a session of its own, since the restart ends the program that the session drives.
  WebDriverSession session(DesktopEnvironment::service(), kBinary, DesktopEnvironment::program_args());
  ASSERT_TRUE(wait_until([&] { return interface_drawn(session); }, 20000));
  const std::string old_pid =
      run_command("timeout 10 xdotool search --sync --onlyvisible --name '^Sagewell Client$' getwindowpid %@ | head -1");
  ASSERT_FALSE(old_pid.empty());
  try {
    // The promise of the restart is deliberately not returned. The script answers true at once and
    // does not wait for a reply from a program that is going away.
    session.execute("window.__SAGEWELL_SHELL__.invoke('process:restart'); return true;");
  } catch (const WebDriverError&) {
    // the program may end before the driver's answer
  }
  std::string new_pid;
  EXPECT_TRUE(wait_until(
      [&] {
        new_pid = run_command("xdotool search --onlyvisible --name '^Sagewell Client$' getwindowpid %@ 2>/dev/null | head -1");
        // Signal 0 delivers nothing and only tests whether the process exists. The wait needs all
        // three: the old process gone, a window found, and that window owned by a different
        // process. There is no --sync in the search here because wait_until does the repeating.
        return kill(std::stoi(old_pid), 0) != 0 && !new_pid.empty() && new_pid != old_pid;
      },
      20000))
      << "old " << old_pid << " new " << new_pid;
  // An empty id would make stoi throw, and an id equal to the old one is not a new copy to be
  // ended.
  if (!new_pid.empty() && new_pid != old_pid) {
    // The new copy is not our child: wait until it has ended (or is only a zombie) so that it
    // writes nothing more into the private home the environment removes after the last test.
    const int pid = std::stoi(new_pid);
    kill(pid, SIGTERM);
    EXPECT_TRUE(wait_until(
        [&] {
          if (kill(pid, 0) != 0) return true;
          const std::string stat = read_text("/proc/" + new_pid + "/stat");
          // The stat line has the form "42 (name) S ...", and the name may itself contain brackets
          // and spaces. Searching from the end finds the bracket that closes it: in "42 (a) b) Z
          // 1" the last ") " is followed by Z, the mark of a zombie. An empty read, when the
          // process vanished in between, gives npos and counts as ended.
          const auto state = stat.rfind(") ");
          return state == std::string::npos || stat.compare(state + 2, 1, "Z") == 0;
        },
        20000))
        << "the new copy " << new_pid << " did not end after SIGTERM";
  }
}

}  // namespace
}  // namespace sagewell::desktop_test

// GoogleTest takes ownership of the environment and runs its SetUp before the first suite, which
// Desktop::SetUpTestSuite depends on for the service. Its TearDown comes after the last suite,
// when the sessions are already closed.
int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  ::testing::AddGlobalTestEnvironment(new sagewell::desktop_test::DesktopEnvironment);
  return RUN_ALL_TESTS();
}
