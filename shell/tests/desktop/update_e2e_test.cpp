// The whole self-update on this machine: version A, installed per user by our
// installer, checks a local HTTPS release host, shows the banner, downloads,
// verifies and installs version B, which starts from the installed path and
// confirms the pending-update marker. A tampered installer leaves A running;
// a marker whose target is not running blocks that version until a higher
// one appears. The window runs under WebKitWebDriver and Xvfb.
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "page_waits.h"
#include "private_keyring.h"
#include "reference_server.h"
#include "updater/testing/release_server.h"
#include "webdriver_client.h"

namespace sagewell::desktop_test {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

std::string read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream buffer;
  buffer << in.rdbuf();
  return buffer.str();
}

std::string base64(const std::string& text) {
  return run_command("printf '%s' '" + text + "' | base64 -w0");
}

const std::string kBannerText =
    "const e = document.querySelector('[data-testid=UpdateBanner]'); return e ? e.textContent : '';";

bool banner_shows(WebDriverSession& session, const std::string& text, int timeout_ms = 20000) {
  return wait_until(
      [&] {
        try {
          return session.execute(kBannerText).get<std::string>().find(text) != std::string::npos;
        } catch (const WebDriverError&) {
          return false;
        }
      },
      timeout_ms);
}

class UpdateEndToEnd : public ::testing::Test {
 protected:
  void SetUp() override {
    data_ = home_.path() / "data";
    program_ = data_ / "sagewell-client" / "bin" / "sagewell-client";
    setenv("XDG_DATA_HOME", data_.c_str(), 1);
    setenv("XDG_CACHE_HOME", (home_.path() / "cache").c_str(), 1);
    // B restores the session A signed in from the keyring.
    keyring_ = std::make_unique<PrivateKeyring>(home_.path() / "keyring");
    releases_ = std::make_unique<testing::ReleaseServer>(home_.path() / "tls");
    key_ = (home_.path() / "release").string();
    testing::run_or_throw("minisign -G -W -p '" + key_ + ".pub' -s '" + key_ + ".key' >/dev/null");
    setenv("SAGEWELL_TEST_UPDATE_ENDPOINT",
           (releases_->base_url() + "/sagewell/releases/latest-client.json").c_str(), 1);
    setenv("SAGEWELL_TEST_UPDATE_PUBLIC_KEY", base64(read_file(key_ + ".pub")).c_str(), 1);
    setenv("SAGEWELL_TEST_UPDATE_CA_FILE", releases_->ca_file().c_str(), 1);
    testing::run_or_throw("sh '" + std::string(SAGEWELL_INSTALLER_A) + "' --no-start");
  }
  void TearDown() override {
    for (const pid_t pid : processes_running(program_)) kill(pid, SIGTERM);
  }

  // Signs installer B with our release tool and publishes it as `version`.
  void publish(const std::string& version, bool tamper) {
    const fs::path installer = home_.path() / "sagewell-client-b.run";
    fs::copy_file(SAGEWELL_INSTALLER_B, installer, fs::copy_options::overwrite_existing);
    std::string bytes = read_file(installer);
    const json entry = sign(installer, version);
    if (tamper) bytes[bytes.size() / 2] ^= 0x01;
    publish_entry(version, entry, {.body = bytes});
  }

  // Installer B is a test build, so the release tool is told it signs one.
  json sign(const fs::path& installer, const std::string& version) {
    const std::string url = releases_->base_url() + "/files/" + installer.filename().string();
    return json::parse(run_command("'" + std::string(SAGEWELL_RELEASE_TOOL) + "' sign --key '" +
                                   key_ + ".key' --url " + url + " --version " + version +
                                   " --platform linux-x86_64-user --test-build '" +
                                   installer.string() + "'"));
  }

  void publish_entry(const std::string& version, const json& entry, testing::ServedFile file) {
    const std::string url = entry["url"];
    releases_->put(url.substr(releases_->base_url().size()), std::move(file));
    const json manifest = {{"version", version},
                           {"notes", "Release " + version},
                           {"platforms", {{"linux-x86_64-user", entry}}}};
    releases_->put("/sagewell/releases/latest-client.json", {.body = manifest.dump()});
  }

  // Signs in against the reference server behind the interface's back and
  // reloads, which opens the main screen.
  static void sign_in(WebDriverSession& session, const ReferenceServer& server) {
    const auto status = session.execute(
        "const [url, user, password] = arguments;"
        "const r = await fetch(url + '/auth/login', {method: 'POST', headers: "
        "{'Content-Type': "
        "'application/json'}, body: JSON.stringify({username: user, "
        "password})});"
        "const body = await r.json();"
        "localStorage.setItem('sagewell_token', body.access_token);"
        "localStorage.setItem('sagewell_api_url', url);"
        "localStorage.removeItem('sagewell.client.pendingUpdate.v1');"
        "return r.status;",
        {server.url(), "ada", "correct horse"});
    ASSERT_EQ(status, 200);
    session.execute("location.reload(); return true;");
  }

  TempDir home_;
  std::unique_ptr<PrivateKeyring> keyring_;
  fs::path data_;
  fs::path program_;
  std::string key_;
  std::unique_ptr<testing::ReleaseServer> releases_;
};

TEST_F(UpdateEndToEnd, InstalledCopyUpdatesItselfAndRefusesBrokenReleases) {
  ReferenceServer server(SAGEWELL_SERVER_BINARY, home_.path() / "server", "ada", "correct horse");
  WebDriverService service;

  // 1. A tampered installer: the login screen's "Check updates" offers it, the
  //    install fails, and A keeps running with the failure in the banner.
  publish("0.1.87", /*tamper=*/true);
  {
    WebDriverSession a(service, program_.string(), {"--automation"});
    ASSERT_TRUE(click_button(a, "Configure"));
    ASSERT_TRUE(click_button(a, "Check updates"));
    ASSERT_TRUE(banner_shows(a, "Sagewell Client v0.1.87 is available"));
    ASSERT_TRUE(click_button(a, "Update now"));
    ASSERT_TRUE(banner_shows(a, "Update install failed"));
    EXPECT_EQ(a.execute("return window.__SAGEWELL_SHELL__.invoke('app:version');"), "0.1.86");
    EXPECT_EQ(processes_running(program_).size(), 1u);

    // 2. The genuine installer, from the main screen after sign-in. Progress
    //    texts are kept in storage, which survives the end of A.
    publish("0.1.87", /*tamper=*/false);
    ASSERT_NO_FATAL_FAILURE(sign_in(a, server));
    ASSERT_TRUE(banner_shows(a, "Sagewell Client v0.1.87 is available"));
    a.execute(
        "const seen = [];"
        "new MutationObserver(() => {"
        "  const t = document.querySelector('.update-progress-text');"
        "  if (t && seen[seen.length - 1] !== t.textContent) {"
        "    seen.push(t.textContent);"
        "    localStorage.setItem('e2e.progress', JSON.stringify(seen));"
        "  }"
        "}).observe(document.body, {subtree: true, childList: true, characterData: true});"
        "return true;");
    const auto before = processes_running(program_);
    ASSERT_EQ(before.size(), 1u);
    ASSERT_TRUE(click_button(a, "Update now"));
    // A ends for the installer, which starts B from the installed path.
    ASSERT_TRUE(wait_until([&] { return kill(before[0], 0) != 0; }, 30000));
    std::vector<pid_t> after;
    ASSERT_TRUE(wait_until(
        [&] {
          after = processes_running(program_);
          return after.size() == 1 && after[0] != before[0];
        },
        30000));
    // B restores the session, reaches the main screen and confirms the marker;
    // a polite stop lets it write its storage.
    std::this_thread::sleep_for(std::chrono::seconds(8));
    kill(after[0], SIGTERM);
    ASSERT_TRUE(wait_until([&] { return processes_running(program_).empty(); }, 15000));
  }

  // 3. The installed program is now B, started from the installed path; on the
  //    main screen it confirms the marker and removes it. The download showed
  //    progress (texts kept while A ran; the last ones may not reach the disk
  //    before A ends, so only their order is checked).
  WebDriverSession b(service, program_.string(), {"--automation"});
  EXPECT_EQ(b.execute("return window.__SAGEWELL_SHELL__.invoke('app:version');"), "0.1.87");
  EXPECT_TRUE(wait_until(
      [&] {
        return b.execute("return localStorage.getItem('sagewell.client.pendingUpdate.v1');")
            .is_null();
      },
      20000));
  const auto progress = json::parse(
      b.execute("return localStorage.getItem('e2e.progress') || '[]';").get<std::string>());
  ASSERT_FALSE(progress.empty());
  int previous = -1;
  for (const auto& text : progress) {
    const int percent = std::stoi(text.get<std::string>());
    EXPECT_GE(percent, previous);
    EXPECT_LE(percent, 100);
    previous = percent;
  }
  const auto installed = b.execute("return window.__SAGEWELL_SHELL__.invoke('app_install_info');");
  EXPECT_EQ(installed["executablePath"], program_.string());
  EXPECT_EQ(installed["installableBundle"], true);

  // 4. A marker for a version that is not running: the banner says so, and
  //    offers of that version stay hidden until a higher one appears.
  b.execute(
      "localStorage.setItem('sagewell.client.pendingUpdate.v1', JSON.stringify({targetVersion: "
      "'0.1.99', fromVersion: '0.1.87', bundlePath: null, installedAt: "
      "new Date().toISOString()})); location.reload(); return true;");
  ASSERT_TRUE(banner_shows(b, "Update did not finish. Running v0.1.87; expected v0.1.99. "
                              "The old app relaunched"));
  publish("0.1.99", false);
  ASSERT_TRUE(click_button(b, "Check again"));
  std::this_thread::sleep_for(std::chrono::seconds(2));
  EXPECT_EQ(b.execute(kBannerText).get<std::string>().find("is available"), std::string::npos);
  publish("0.1.100", false);
  ASSERT_TRUE(click_button(b, "Check again"));
  EXPECT_TRUE(banner_shows(b, "Sagewell Client v0.1.100 is available"));
}

// Sets the window so that the page gets exactly `width` x `height`.
void size_view(WebDriverSession& session, int width, int height) {
  const std::string inner = "return [window.innerWidth, window.innerHeight];";
  const json wanted = {width, height};
  json got;
  const auto reached = [&] { return (got = session.execute(inner)) == wanted; };
  session.set_window_size(width, height);
  if (wait_until(reached, 3000)) return;
  // Decorations take part of the window: grow it by what they took.
  session.set_window_size(2 * width - got[0].get<int>(), 2 * height - got[1].get<int>());
  ASSERT_TRUE(wait_until(reached, 5000))
      << "the page is " << got.dump() << ", not " << wanted.dump();
}

// The program's window as the X server shows it, saved as a PNG file of
// `width` x `height` (the window has no decorations under a bare X server).
void save_window_screenshot(const std::string& png_path, int width, int height) {
  const std::string window =
      run_command("xdotool search --onlyvisible --name '^Sagewell Client$' | head -n 1");
  ASSERT_FALSE(window.empty()) << "no window to take";
  run_command("import -window " + window + " '" + png_path + "'");
  EXPECT_EQ(run_command("identify -format '%wx%h' '" + png_path + "'"),
            std::to_string(width) + "x" + std::to_string(height));
}

// The bar spans the top of the window in front of the screen, its text and
// controls lie inside it and inside the window, and the screen below starts
// under it.
void expect_banner_layout(WebDriverSession& session, const std::string& state) {
  const json layout = session.execute(
      "const bar = document.querySelector('[data-testid=UpdateBanner]');"
      "const box = (e) => { const r = e.getBoundingClientRect();"
      "  return [r.left, r.top, r.right, r.bottom]; };"
      "return {bar: box(bar), width: innerWidth, height: innerHeight,"
      "  onTop: document.elementFromPoint(innerWidth / 2, bar.getBoundingClientRect().bottom - 3)"
      "    .closest('[data-testid=UpdateBanner]') !== null,"
      "  parts: [...bar.querySelectorAll('button, span, div')]"
      "    .filter((e) => e.getClientRects().length > 0).map(box),"
      "  screen: [...document.querySelectorAll('.app-root > :not(.update-banner) :is(button, a,"
      "    input, textarea, select, h1, h2)')]"
      "    .filter((e) => e.getClientRects().length > 0 && getComputedStyle(e).visibility !== "
      "'hidden').map(box)};");
  const auto& bar = layout["bar"];
  const double width = layout["width"];
  EXPECT_EQ(bar[0], 0) << state;
  EXPECT_EQ(bar[1], 0) << state;
  EXPECT_EQ(bar[2], width) << state;
  EXPECT_LT(bar[3].get<double>(), layout["height"].get<double>() / 4) << state << ": bar too tall";
  EXPECT_TRUE(layout["onTop"].get<bool>()) << state << ": something covers the bar";
  ASSERT_FALSE(layout["parts"].empty()) << state;
  for (const auto& part : layout["parts"]) {
    EXPECT_GE(part[0].get<double>(), 0) << state << " " << part.dump();
    EXPECT_LE(part[2].get<double>(), width) << state << " " << part.dump();
    EXPECT_LE(part[3].get<double>(), bar[3].get<double>()) << state << " " << part.dump();
  }
  // The screen makes room: none of its controls and headings lie under the bar.
  ASSERT_FALSE(layout["screen"].empty()) << state;
  for (const auto& control : layout["screen"]) {
    EXPECT_GE(control[1].get<double>(), bar[3].get<double>()) << state << " " << control.dump();
  }
}

// The banner over the main screen in its three states that a Linux copy
// shows (offer, download, failure), at each window size, screenshot for
// looking at. The download is held part-way by the release host.
TEST_F(UpdateEndToEnd, BannerFitsEveryWindowSizeInEachState) {
  ReferenceServer server(SAGEWELL_SERVER_BINARY, home_.path() / "server", "ada", "correct horse");
  WebDriverService service;
  const fs::path installer = home_.path() / "held.run";
  std::ofstream(installer, std::ios::binary) << std::string(1'000'000, 'x');
  publish_entry("0.1.87", sign(installer, "0.1.87"), {.body = read_file(installer), .stall_after = 420'000});
  fs::create_directories(SAGEWELL_ARTIFACTS_DIR);
  const std::vector<std::pair<int, int>> sizes{{1200, 800}, {1024, 640}, {900, 600}};
  const auto shoot_all = [&](WebDriverSession& session, const std::string& state) {
    for (const auto& [width, height] : sizes) {
      ASSERT_NO_FATAL_FAILURE(size_view(session, width, height));
      std::this_thread::sleep_for(std::chrono::milliseconds(400));  // the bar's transitions
      expect_banner_layout(session, state + " at " + std::to_string(width));
      save_window_screenshot(std::string(SAGEWELL_ARTIFACTS_DIR) + "/update-banner-" + state +
                                 "-" + std::to_string(width) + "x" + std::to_string(height) +
                                 ".png",
                             width, height);
    }
  };

  WebDriverSession a(service, program_.string(), {"--automation"});
  ASSERT_NO_FATAL_FAILURE(sign_in(a, server));
  ASSERT_TRUE(banner_shows(a, "Sagewell Client v0.1.87 is available"));
  ASSERT_NO_FATAL_FAILURE(shoot_all(a, "offer"));

  ASSERT_TRUE(click_button(a, "Update now"));
  ASSERT_TRUE(banner_shows(a, "Downloading v0.1.87..."));
  ASSERT_TRUE(banner_shows(a, "42%"));
  EXPECT_EQ(a.execute("return document.querySelector('[role=progressbar]')"
                      "?.getAttribute('aria-valuenow') ?? null;"),
            "42");
  ASSERT_NO_FATAL_FAILURE(shoot_all(a, "download"));

  a.execute(
      "localStorage.setItem('sagewell.client.pendingUpdate.v1', JSON.stringify({targetVersion: "
      "'0.1.99', fromVersion: '0.1.86', bundlePath: null, installedAt: "
      "new Date().toISOString()})); location.reload(); return true;");
  ASSERT_TRUE(banner_shows(a, "Update did not finish. Running v0.1.86; expected v0.1.99."));
  ASSERT_NO_FATAL_FAILURE(shoot_all(a, "failure"));
}

}  // namespace
}  // namespace sagewell::desktop_test
