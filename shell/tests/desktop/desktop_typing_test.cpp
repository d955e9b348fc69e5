// Typing in the real desktop window as a user does: real X key events
// (xdotool through XTEST) sent without pauses, read back through WebDriver.
// Every key must reach the field it was typed into, in order, with none lost.
// The caret stops blinking (lit) when the user stops typing, as in GTK's own fields.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <chrono>
#include <fstream>
#include <set>
#include <string>
#include <thread>

#include "page_waits.h"
#include "reference_server.h"
#include "webdriver_client.h"

namespace sagewell::desktop_test {
namespace {

using nlohmann::json;

const std::string kShell = SAGEWELL_SHELL_BINARY;
const std::string kServer = SAGEWELL_SERVER_BINARY;

const std::string kUsernameField = "document.querySelector(\"input[placeholder='Enter your username']\")";
const std::string kPasswordField = "document.querySelector(\"input[placeholder='Enter your password']\")";
const std::string kBriefField = "document.querySelector(\"textarea[aria-label='Decision brief']\")";

std::string value_of(WebDriverSession& session, const std::string& field) {
  const json value = session.execute("const f = " + field + "; return f ? f.value : null;");
  return value.is_string() ? value.get<std::string>() : "(no field)";
}

// Waits until `field` holds `text`, as long as it keeps changing; returns what it holds.
std::string settled_value(WebDriverSession& session, const std::string& field,
                          const std::string& text) {
  std::string seen = value_of(session, field);
  while (seen != text &&
         wait_until([&] { return value_of(session, field) != seen; }, 10000)) {
    seen = value_of(session, field);
  }
  return seen;
}

class DesktopTyping : public ::testing::Test {
 protected:
  void SetUp() override {
    use_private_home(home_.path());
    // The desktop's own setting: the caret stops blinking 2 s after the last input.
    std::filesystem::create_directories(home_.path() / "config" / "gtk-4.0");
    std::ofstream(home_.path() / "config" / "gtk-4.0" / "settings.ini")
        << "[Settings]\ngtk-cursor-blink-timeout=" << kBlinkTimeoutSeconds << "\n";
    server_ = std::make_unique<ReferenceServer>(kServer, home_.path() / "server", kUser, kPassword);
    setenv("SAGEWELL_SERVER_URL", server_->url().c_str(), 1);
    service_ = std::make_unique<WebDriverService>();
    session_ = std::make_unique<WebDriverSession>(*service_, kShell,
                                                  std::vector<std::string>{"--automation"});
    // The form is revealed, and its username field focused, once the splash has lifted.
    ASSERT_TRUE(page_shows(*session_,
                           "const form = document.querySelector('.login-form-wrapper.visible');"
                           "return form !== null && getComputedStyle(form).opacity === '1' &&"
                           "  document.activeElement === " + kUsernameField + ";",
                           20000));
    window_ = main_window_id();
    ASSERT_FALSE(window_.empty());
    run_command("xdotool windowfocus --sync " + window_);
  }
  void TearDown() override { unsetenv("SAGEWELL_SERVER_URL"); }

  // Signs in by typing and puts the caret into the brief.
  void sign_in_and_focus_brief() {
    run_command("xdotool type --delay 30 " + shell_quoted(std::string(kUser) + "\t" + kPassword) +
                " && xdotool key Return");
    ASSERT_TRUE(page_shows(*session_, "return " + kBriefField + " !== null;", 30000));
    // The main screen may still be settling after sign-in: click again until the brief has the focus.
    const bool focused = wait_until(
        [&] {
          const json centre = session_->execute(
              "const field = " + kBriefField + ";"
              "field.scrollIntoView({ block: 'center' });"
              "const box = field.getBoundingClientRect();"
              "return [Math.round(box.left + box.width / 2), Math.round(box.top + box.height / 2)];");
          run_command("xdotool mousemove --sync --window " + window_ + " " +
                      std::to_string(centre[0].get<int>()) + " " +
                      std::to_string(centre[1].get<int>()) + " click 1");
          return page_shows(*session_, "return document.activeElement === " + kBriefField + ";", 2000);
        },
        10000);
    ASSERT_TRUE(focused) << session_->execute(
        "const a = document.activeElement; return a ? a.outerHTML.slice(0, 200) : null;");
  }

  static constexpr int kBlinkTimeoutSeconds = 2;

  static constexpr const char* kUser = "quick-typist";
  static constexpr const char* kPassword = "Typed-without-pauses-42";
  TempDir home_;
  std::unique_ptr<ReferenceServer> server_;
  std::unique_ptr<WebDriverService> service_;
  std::unique_ptr<WebDriverSession> session_;
  std::string window_;
};

TEST_F(DesktopTyping, UsernameTabAndPasswordTypedWithoutPausesSignIn) {
  // One stream of keys, the Tab among them, as fast as a quick typist's.
  run_command("xdotool type --delay 30 " + shell_quoted(std::string(kUser) + "\t" + kPassword));
  EXPECT_EQ(settled_value(*session_, kPasswordField, kPassword), kPassword);
  EXPECT_EQ(value_of(*session_, kUsernameField), kUser);

  run_command("xdotool key Return");
  EXPECT_TRUE(page_shows(*session_, "return document.querySelector('.client-header') !== null;",
                         30000))
      << session_->execute("const e = document.querySelector('.login-error'); return e && e.textContent;");
}

TEST_F(DesktopTyping, KeysTypedJustBeforeAClickStayInTheFieldTheyWereTypedInto) {
  const json centre = session_->execute(
      "const box = " + kPasswordField + ".getBoundingClientRect();"
      "return [Math.round(box.left + box.width / 2), Math.round(box.top + box.height / 2)];");
  // The click follows the last key at once: keys still on their way must not follow the focus.
  run_command("xdotool type --delay 12 " + shell_quoted(kUser) + " && xdotool mousemove --window " + window_ +
              " " + std::to_string(centre[0].get<int>()) + " " +
              std::to_string(centre[1].get<int>()) + " click 1 && xdotool type --delay 12 " +
              shell_quoted(kPassword));
  EXPECT_EQ(settled_value(*session_, kPasswordField, kPassword), kPassword);
  EXPECT_EQ(value_of(*session_, kUsernameField), kUser);
}

TEST_F(DesktopTyping, ABriefOf300CharactersTypedAt50ASecondIsHeldExactly) {
  sign_in_and_focus_brief();
  if (HasFatalFailure()) return;

  std::string brief =
      "Should we open a second store in Beaverton by March 2026, wait a year, or start with a "
      "delivery kitchen? Rent and fit-out 42,000 a month, staff 28,000, sales about 150,000 a "
      "month after a 6-month ramp; we hold 350,000 in cash and a 14% margin. ";
  while (brief.size() < 300) brief += brief;
  brief.resize(300);

  const auto start = std::chrono::steady_clock::now();
  run_command("xdotool type --delay 20 " + shell_quoted(brief));  // 50 characters a second
  const std::string held = settled_value(*session_, kBriefField, brief);
  const double seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  EXPECT_EQ(held, brief);
  std::printf("the brief held all 300 characters %.1f s after the first key\n", seconds);
}

// The number of light pixels the X server shows in the top left of the brief,
// where the first line of text and the caret are.
int light_pixels_of_first_line(const std::string& window, const json& box) {
  const std::string crop = "160x28+" + std::to_string(box[0].get<int>()) + "+" +
                           std::to_string(box[1].get<int>());
  return std::stoi(run_command("import -window " + window + " -crop " + crop +
                               " png:- | convert png:- -threshold 50% -format '%[fx:round(mean*w*h)]' info:"));
}

// Light-pixel counts of the first line, `count` of them a fifth of a second apart.
std::multiset<int> watch_first_line(const std::string& window, const json& box, int count) {
  std::multiset<int> seen;
  for (int i = 0; i < count; ++i) {
    seen.insert(light_pixels_of_first_line(window, box));
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
  }
  return seen;
}

TEST_F(DesktopTyping, TheCaretStopsBlinkingLitWhenTypingStopsAndBlinksAgainAtTheNextKey) {
  sign_in_and_focus_brief();
  if (HasFatalFailure()) return;
  const json box = session_->execute(
      "const box = " + kBriefField + ".getBoundingClientRect();"
      "return [Math.round(box.left) + 4, Math.round(box.top) + 8];");

  // While typing goes on the caret blinks: the line is seen with and without it.
  run_command("xdotool type --delay 30 Decide");
  ASSERT_EQ(settled_value(*session_, kBriefField, "Decide"), "Decide");
  const auto blinking = watch_first_line(window_, box, 6);
  ASSERT_EQ(std::set<int>(blinking.begin(), blinking.end()).size(), 2u)
      << "the caret should blink right after typing";
  const int lit = *blinking.rbegin();

  // Idle past the desktop's timeout (and one more blink): the caret stays, lit.
  std::this_thread::sleep_for(std::chrono::milliseconds(kBlinkTimeoutSeconds * 1000 + 1500));
  const auto idle = watch_first_line(window_, box, 8);
  EXPECT_EQ(idle, std::multiset<int>({lit, lit, lit, lit, lit, lit, lit, lit}))
      << "the caret should stay lit once typing has stopped";

  // The next key brings the blink back.
  run_command("xdotool type --delay 30 s");
  ASSERT_EQ(settled_value(*session_, kBriefField, "Decides"), "Decides");
  const auto again = watch_first_line(window_, box, 6);
  EXPECT_EQ(std::set<int>(again.begin(), again.end()).size(), 2u)
      << "the caret should blink again after a key";
}

}  // namespace
}  // namespace sagewell::desktop_test
