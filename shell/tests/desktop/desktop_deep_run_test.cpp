// A Deep analysis watched in the real desktop window under Xvfb, against the reference server
// pacing its events like a real run and told to veto its first pass: the scene shows each
// phase in turn (theory field, compression, practicality gates, the restart into run 2) and
// reaches the report. A photograph of the window is kept for each phase.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "page_waits.h"
#include "reference_server.h"
#include "webdriver_client.h"

namespace sagewell::desktop_test {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

// Signs in, picks the Deep mode, fills in the brief and starts the run, then follows it through
// conditions on the page's elements. The phases are awaited in a fixed order, and the first one
// that fails to appear ends the test. The checks for run 2 rely on the veto forced in the server's
// arguments.
const std::string kShell = SAGEWELL_SHELL_BINARY;
const std::string kServer = SAGEWELL_SERVER_BINARY;
const fs::path kArtifacts = fs::path(SAGEWELL_ARTIFACTS_DIR);

// `find` is a function body that must return the element. A missing or disabled element gives
// false without a click, so the caller can try again; true means the click was made.
std::string click_script(const std::string& find) {
  return "const element = (() => {" + find + "})();"
         "if (!element || element.disabled) return false;"
         "element.click();"
         "return true;";
}

TEST(DesktopDeepRun, TheSceneShowsEveryPhaseAndReachesTheReport) {
  TempDir home;
  use_private_home(home.path());

  const std::string username = "deep-client";
  const std::string password = "deep-pass-" + std::to_string(getpid());
  // The sign-in below uses the same name and password. Locals are destroyed in reverse order, so
  // the session and service go before this server, and the home folder goes last.
  ReferenceServer server(kServer, home.path() / "server", username, password,
                         {"--pacing", "realistic", "--force", "veto,plain-simulation"});
  WebDriverService service;
  WebDriverSession session(service, kShell, {"--automation"});

  ASSERT_TRUE(sign_in_restored(session, server.url(), username, password));

  const std::string brief =
      "Should we open a second bakery in the neighbouring town next spring? "
      "We have 180000 EUR saved and the lease is 2400 EUR a month.";
  // While the group is absent the script returns null, which click_script reports as false.
  ASSERT_TRUE(page_shows(session, click_script(
      "const group = document.querySelector(\"[role=group][aria-label='Analysis mode']\");"
      "return group && [...group.querySelectorAll('button, label')].find((e) => e.textContent.trim().startsWith('Deep'));"),
      10000));
  ASSERT_TRUE(page_shows(session, fill_script("textarea[aria-label='Decision brief']", brief), 10000));
  ASSERT_TRUE(page_shows(session, click_script(
      "return [...document.querySelectorAll('button')].find((b) => b.textContent.trim() === 'Start analysis');"),
      10000));

  const std::string window = main_window_id();
  ASSERT_FALSE(window.empty()) << "no visible window";
  // The photograph is taken whether or not the phase appeared, so a timeout also leaves a picture
  // of where the run stood. A failed photograph is reported but does not stop the run.
  const auto phase = [&](const std::string& name, const std::string& script, int timeout_ms) {
    const bool shown = page_shows(session, script, timeout_ms);
    EXPECT_TRUE(photograph_window(window, kArtifacts / ("desktop-deep-" + name + ".png"))) << name;
    return shown;
  };
  // Runs only when an ASSERT below fails, to add the page's current explanation to the message.
  const std::string bar = "const b = document.querySelector('.explanation-bar'); return b && b.textContent;";

  ASSERT_TRUE(phase("theory",
                    "return document.querySelector('.analysis-grid.theory-dominant') !== null &&"
                    "  document.querySelector('.theory-unit-tile .theory-pill:not(.theory-pill-framework)') !== null;",
                    60000))
      << session.execute(bar);
  ASSERT_TRUE(phase("simulation", "return document.querySelector('.theory-viz-slot .simulation-spectacle') !== null;",
                    120000))
      << session.execute(bar);
  // Wants one line for each source: 3 lines for 5 sources keeps waiting. Without `lines > 0`, 0
  // and 0 would count as equal before anything is drawn.
  ASSERT_TRUE(phase("compression",
                    "const lines = document.querySelectorAll('[data-testid=connectivity-line]').length;"
                    "return document.querySelector('.connectivity-synthesis') !== null &&"
                    "  lines > 0 && lines === document.querySelectorAll('.connectivity-source').length;",
                    180000))
      << session.execute(bar);
  // The score must be just two or three digits, such as "72" or "100"; an empty or placeholder
  // text does not match.
  ASSERT_TRUE(phase("gate",
                    "const cell = document.querySelector('[data-testid=practicality-cell].status-complete');"
                    "return cell !== null && /^\\d{2,3}$/.test(cell.querySelector('.practicality-score').textContent);",
                    180000))
      << session.execute(bar);
  // Overlay and badge are read in one script, so both must be present at the same moment.
  ASSERT_TRUE(phase("veto",
                    "const badge = document.querySelector('.run-badge');"
                    "return document.querySelector('.veto-overlay') !== null && badge !== null &&"
                    "  badge.textContent === 'RUN 2';",
                    180000))
      << session.execute(bar);
  ASSERT_TRUE(phase("done",
                    "const step = document.querySelector('.analysis-scene-step.is-active');"
                    "return step !== null && step.textContent.includes('Report');",
                    300000))
      << session.execute(bar);
  // The badge must outlast the veto phase; if it is gone the script returns null, which differs
  // from "RUN 2".
  EXPECT_EQ(session.execute("const b = document.querySelector('.run-badge'); return b && b.textContent;"),
            json("RUN 2"));
}

}  // namespace
}  // namespace sagewell::desktop_test
