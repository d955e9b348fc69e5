// Signs in to the reference analysis server from the real desktop window and
// runs an analysis: the window runs under WebKitWebDriver, the typing and
// clicking are real X input events.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <regex>
#include <thread>
#include <chrono>
#include <functional>
#include <algorithm>
#include <cctype>
#include <string>
#include <vector>

#include "page_waits.h"
#include "reference_server.h"
#include "webdriver_client.h"

extern char** environ;

namespace sagewell::desktop_test {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

const std::string kShell = SAGEWELL_SHELL_BINARY;
const std::string kServer = SAGEWELL_SERVER_BINARY;


// WebKitGTK for GTK 4 answers WebDriver's element click, element send-keys
// and actions with "unsupported operation", so the test acts as a user at
// the X server instead: pointer clicks and key presses through XTEST, which
// reach the page as trusted events.
class UserAtTheWindow {
 public:
  explicit UserAtTheWindow(WebDriverSession& session) : session_(session) {
    window_ = main_window_id();
    if (window_.empty()) throw std::runtime_error("no visible window");
  }
  const std::string& window() const { return window_; }

  // Clicks the middle of the element `find` (a function body returning it) yields.
  void click(const std::string& find) {
    const json centre = session_.execute(
        "const element = (() => {" + find + "})();"
        "if (!element) return null;"
        "element.scrollIntoView({ block: 'center' });"
        "const box = element.getBoundingClientRect();"
        "return [Math.round(box.left + box.width / 2), Math.round(box.top + box.height / 2)];");
    if (!centre.is_array()) throw std::runtime_error("nothing to click: " + find);
    run_command("xdotool mousemove --sync --window " + window_ + " " +
                std::to_string(centre[0].get<int>()) + " " + std::to_string(centre[1].get<int>()) +
                " click 1");
  }
  // Clicks into a field and replaces its text key by key; true once the
  // field holds the text (key events reach the page a moment after they are sent).
  bool retype(const std::string& find, const std::string& text) {
    click(find);
    run_command("xdotool key --clearmodifiers ctrl+a BackSpace");
    std::string rest = text;
    for (int attempt = 0; attempt < 3 && !rest.empty(); ++attempt) {
      run_command("xdotool type --delay 8 -- " + shell_quoted(rest));
      // Keystrokes queue up while the page redraws (the main screen rerenders on every key in
      // a debug web engine with software rendering): wait while the field still catches up.
      std::string seen = value_of(find);
      while (seen != text && wait_until([&] { return value_of(find) != seen; }, 5000)) {
        seen = value_of(find);
      }
      if (seen == text) return true;
      // Keys lost on a loaded machine: type what is missing, or start over.
      if (text.starts_with(seen)) {
        rest = text.substr(seen.size());
      } else {
        click(find);
        run_command("xdotool key --clearmodifiers ctrl+a BackSpace");
        rest = text;
      }
    }
    return value_of(find) == text;
  }
  std::string value_of(const std::string& find) {
    const json value = session_.execute("const element = (() => {" + find + "})();"
                                        "return element ? element.value : null;");
    return value.is_string() ? value.get<std::string>() : "(no field)";
  }

 private:
  WebDriverSession& session_;
  std::string window_;
};

// The numbers in a colour text such as "rgb(26, 22, 18)" or "srgb(26,22,18)".
std::vector<int> colour_numbers(const std::string& text) {
  std::vector<int> numbers;
  static const std::regex number(R"(\d+)");
  for (auto it = std::sregex_iterator(text.begin(), text.end(), number); it != std::sregex_iterator();
       ++it) {
    numbers.push_back(std::stoi(it->str()));
  }
  return numbers;
}

// Captures the window as the X server shows it into `shot`; true once the
// pixel at `spot` ([x, y, "rgb(...)"]) has that colour (the composited frame
// can lag the document by a moment).
bool capture_window_showing(const std::string& window, const json& spot, const fs::path& shot) {
  const std::string pixel = "%[pixel:p{" + std::to_string(spot[0].get<int>()) + "," +
                            std::to_string(spot[1].get<int>()) + "}]";
  const std::vector<int> wanted = colour_numbers(spot[2].get<std::string>());
  return wait_until(
      [&] {
        return photograph_window(window, shot) &&
               colour_numbers(run_command("convert '" + shot.string() + "' -format '" + pixel +
                                          "' info: 2>/dev/null")) == wanted;
      },
      5000);
}

// The names in a folder, hidden ones included, sorted.
std::vector<std::string> names_in(const fs::path& folder) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder)) names.push_back(entry.path().filename());
  std::sort(names.begin(), names.end());
  return names;
}

// The one file in `folder` whose name ends in `suffix`, once it is there.
fs::path file_ending_in(const fs::path& folder, const std::string& suffix, int timeout_ms) {
  fs::path found;
  wait_until(
      [&] {
        for (const auto& name : names_in(folder)) {
          if (name.size() > suffix.size() && name.ends_with(suffix) && name[0] != '.') {
            found = folder / name;
            return true;
          }
        }
        return false;
      },
      timeout_ms);
  if (found.empty()) return found;
  // The file shows up before it is fully written: wait until it has bytes and its size holds
  // still over three polls.
  std::uintmax_t last_size = 0;
  int still = 0;
  wait_until(
      [&] {
        std::error_code error;
        const auto size = fs::file_size(found, error);
        still = !error && size > 0 && size == last_size ? still + 1 : 0;
        last_size = error ? 0 : size;
        return still >= 3;
      },
      timeout_ms);
  return found;
}

std::string read_file(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

// Lower case with every whitespace run as one blank (PDF text breaks lines
// anywhere) and typographic ligatures spelled out ("ﬁ" for "fi").
std::string comparable(std::string text) {
  static const std::pair<std::string, std::string> ligatures[] = {
      {"\uFB00", "ff"}, {"\uFB01", "fi"}, {"\uFB02", "fl"}, {"\uFB03", "ffi"}, {"\uFB04", "ffl"}};
  for (const auto& [ligature, letters] : ligatures) {
    for (auto at = text.find(ligature); at != std::string::npos; at = text.find(ligature, at)) {
      text.replace(at, ligature.size(), letters);
    }
  }
  std::string out;
  for (const char c : text) {
    if (std::isspace(static_cast<unsigned char>(c))) {
      if (!out.empty() && out.back() != ' ') out += ' ';
    } else {
      out += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
  }
  return out;
}

// The number of disclosure elements in `page`, and how many of them are open.
std::pair<int, int> disclosures_in(const std::string& page) {
  static const std::regex tag(R"(<details\b[^>]*>)");
  static const std::regex open(R"(\sopen(=|\s|>))");
  int all = 0;
  int opened = 0;
  for (auto it = std::sregex_iterator(page.begin(), page.end(), tag); it != std::sregex_iterator();
       ++it) {
    ++all;
    if (std::regex_search(it->str(), open)) ++opened;
  }
  return {all, opened};
}

std::string button_named(const std::string& text) {
  return "return [...document.querySelectorAll('button')].find((b) => b.textContent.trim() === '" +
         text + "') || null;";
}

// The result dialog's downloads in the desktop window: each asks where to
// save and lands there; a cancelled or refused save leaves no file; the PDF
// is the dashboard.
void save_report_files(WebDriverSession& session, UserAtTheWindow& user, const fs::path& home,
                       const fs::path& documents, const std::string& brief, const std::string& pdf_name,
                       const std::function<void(const std::string&)>& answer_saves_with) {
  const fs::path saved = home / "saved";
  fs::create_directories(saved);
  const std::string pdf_button = button_named("Download PDF");
  const std::string error_block = "return document.querySelector('.output-pdf-error');";
  ASSERT_TRUE(page_shows(session,
                         "const b = (() => {" + pdf_button + "})(); return b !== null && !b.disabled;",
                         10000))
      << session.execute("const b = (() => {" + pdf_button + "})(); return b && b.title;");

  answer_saves_with("cancel");
  user.click(pdf_button);
  ASSERT_TRUE(page_shows(session, "const b = (() => {" + pdf_button + "})(); return b !== null && !b.disabled;", 10000));
  std::this_thread::sleep_for(std::chrono::milliseconds(1500));
  EXPECT_TRUE(names_in(saved).empty());
  EXPECT_EQ(session.execute(error_block), json(nullptr));

  // A target the shell cannot write: the failure shows with its fallbacks, nothing is left.
  answer_saves_with((home / "missing" / "report.pdf").string());
  user.click(pdf_button);
  ASSERT_TRUE(page_shows(session,
                         "const e = (() => {" + error_block + "})();"
                         "return e !== null && e.textContent.includes('could not be saved');",
                         30000));
  EXPECT_FALSE(fs::exists(home / "missing"));
  EXPECT_TRUE(names_in(saved).empty());

  // The fallbacks under the failure: a dismissed save dialog saves nothing.
  answer_saves_with("cancel");
  user.click(button_named("Download Markdown"));
  std::this_thread::sleep_for(std::chrono::milliseconds(1500));
  EXPECT_TRUE(names_in(saved).empty());

  answer_saves_with(saved.string() + "/");
  user.click(button_named("Download Markdown"));
  const fs::path markdown = file_ending_in(saved, ".md", 10000);
  ASSERT_FALSE(markdown.empty()) << "no Markdown file";
  EXPECT_TRUE(read_file(markdown).starts_with("# " + brief + "\n\n## Prompt\n" + brief +
                                              "\n\n## Response\n"))
      << read_file(markdown).substr(0, 400);
  user.click(button_named("Download HTML"));
  const fs::path html = file_ending_in(saved, ".html", 10000);
  ASSERT_FALSE(html.empty()) << "no HTML file";
  const std::string page = read_file(html);
  EXPECT_TRUE(page.starts_with("<!doctype html>"));
  EXPECT_NE(page.find("data-pdf-export=\"true\""), std::string::npos);
  const auto [disclosures, opened] = disclosures_in(page);
  EXPECT_GT(disclosures, 0);
  EXPECT_EQ(opened, disclosures) << "a closed disclosure in the saved page";

  // Taken as offered: the dialog opens in the documents folder with the export's name, and
  // the dialog then says where the file went.
  answer_saves_with("accept");
  user.click(button_named("Retry PDF"));
  const fs::path pdf = file_ending_in(documents, ".pdf", 60000);
  ASSERT_FALSE(pdf.empty()) << session.execute("const e = (() => {" + error_block + "})(); return e && e.textContent;");
  ASSERT_TRUE(page_shows(session, "return (() => {" + error_block + "})() === null;", 10000));
  EXPECT_EQ(names_in(saved).size(), 2u);
  EXPECT_EQ(names_in(documents).size(), 1u) << "a partial file was left behind";
  EXPECT_EQ(pdf.filename().string(), pdf_name);
  EXPECT_TRUE(read_file(pdf).starts_with("%PDF-"));
  fs::copy_file(pdf, fs::path(SAGEWELL_ARTIFACTS_DIR) / "desktop-report.pdf",
                fs::copy_options::overwrite_existing);
  // The print engine embeds each font whole, once per use (over 3 MB for this report): each
  // is kept once, cut to the glyphs drawn.
  EXPECT_LT(fs::file_size(pdf), 600u * 1024);
  const std::string fonts = run_command("pdffonts '" + pdf.string() + "'");
  EXPECT_NE(fonts.find("CID TrueType"), std::string::npos) << fonts;
  // The program creates its own files owner-only; what the user saves has the usual permissions.
  const mode_t mask = umask(0);
  umask(mask);
  for (const fs::path& file : {markdown, html, pdf}) {
    EXPECT_EQ(fs::status(file).permissions() & fs::perms::mask, fs::perms(0666 & ~mask)) << file;
  }
  ASSERT_TRUE(page_shows(session,
                         "const n = document.querySelector('.output-pdf-notice');"
                         "return n !== null && n.textContent === " + json("PDF saved to " + pdf.string() + ".").dump() + ";",
                         10000))
      << session.execute("const n = document.querySelector('.output-pdf-notice'); return n && n.textContent;");

  const json shown = session.execute(
      "return [document.querySelector('.response-verdict-chip')?.textContent ?? '',"
      "  [...document.querySelectorAll('.response-dashboard .dashboard-rec-title')].map((t) => t.textContent)];");
  const std::string text = comparable(run_command("pdftotext -enc UTF-8 '" + pdf.string() + "' -"));
  ASSERT_FALSE(shown[0].get<std::string>().empty()) << "no verdict on the dashboard";
  EXPECT_NE(text.find(comparable(shown[0].get<std::string>())), std::string::npos) << text.substr(0, 400);
  ASSERT_FALSE(shown[1].empty());
  for (const auto& title : shown[1]) {
    EXPECT_NE(text.find(comparable(title.get<std::string>())), std::string::npos) << title;
  }
  EXPECT_NE(text.find("executive summary"), std::string::npos);
  // The first page carries the report title.
  EXPECT_NE(comparable(run_command("pdftotext -l 1 -enc UTF-8 '" + pdf.string() + "' -"))
                .find(comparable(brief.substr(0, 40))),
            std::string::npos);
  // Charts stay vector: no raster image in the file.
  EXPECT_EQ(run_command("pdfimages -list '" + pdf.string() + "' | tail -n +3 | wc -l"), "0");

  const fs::path pages = fs::path(SAGEWELL_ARTIFACTS_DIR) / "desktop-report";
  fs::create_directories(pages.parent_path());
  for (const auto& name : names_in(pages.parent_path())) {
    if (name.starts_with("desktop-report-")) fs::remove(pages.parent_path() / name);
  }
  run_command("pdftoppm -r 60 -png '" + pdf.string() + "' '" + pages.string() + "'");
  fs::path first = fs::path(SAGEWELL_ARTIFACTS_DIR) / "desktop-report-1.png";
  if (!fs::exists(first)) first = fs::path(SAGEWELL_ARTIFACTS_DIR) / "desktop-report-01.png";
  ASSERT_TRUE(fs::exists(first)) << "pdftoppm drew no page";
  // The first page carries the dashboard: far from a blank white page.
  const double mean = std::stod(run_command("convert '" + first.string() +
                                            "' -colorspace gray -format '%[fx:mean]' info:"));
  EXPECT_LT(mean, 0.97);
}

TEST(DesktopSession, SignsInToTheReferenceServerAndRunsAnAnalysis) {
  TempDir home;
  use_private_home(home.path());
  // A download that bypassed the save dialog would land in the home folder.
  setenv("HOME", home.path().c_str(), 1);
  // The user's documents folder, named in the XDG user folders as a German desktop names it.
  const fs::path documents = home.path() / "Dokumente";
  fs::create_directories(documents);
  std::ofstream(home.path() / "config" / "user-dirs.dirs") << "XDG_DOCUMENTS_DIR=\"$HOME/Dokumente\"\n";
  // A translated desktop: GTK's printers carry German names ("In Datei drucken").
  setenv("LANGUAGE", "de", 1);
  setenv("LC_ALL", "C.UTF-8", 1);

  const std::string username = "desk-client";
  const std::string password = "desk-pass-" + std::to_string(getpid());
  const std::string brief =
      "Should we open a second bakery in the neighbouring town next spring? "
      "We have 180000 EUR saved and the lease is 2400 EUR a month.";
  const std::string username_field = "return document.querySelector(\"input[placeholder='Enter your username']\");";
  const std::string password_field = "return document.querySelector(\"input[placeholder='Enter your password']\");";
  const std::string server_field =
      "const label = [...document.querySelectorAll('label')]"
      "  .find((l) => l.textContent.trim() === 'Server URL');"
      "return label ? document.getElementById(label.htmlFor) : null;";
  const std::string brief_field = "return document.querySelector(\"textarea[aria-label='Decision brief']\");";
  const auto button = [](const std::string& text) {
    return "return [...document.querySelectorAll('button')].find((b) => b.textContent.trim() === '" +
           text + "') || null;";
  };

  // Stands in for the user at every save dialog: a path, a folder ("/" at the
  // end) or "cancel".
  const fs::path answers = home.path() / "save-answers";
  const auto answer_saves_with = [&](const std::string& text) { std::ofstream(answers) << text; };
  answer_saves_with("cancel");

  ReferenceServer server(kServer, home.path() / "server", username, password);
  WebDriverService service;
  WebDriverSession session(service, kShell,
                           {"--automation", "--test-save-answers=" + answers.string()});  // ends the program when destroyed

  // The form is revealed once the splash has lifted.
  ASSERT_TRUE(page_shows(session,
                         "const form = document.querySelector('.login-form-wrapper.visible');"
                         "return form !== null && getComputedStyle(form).opacity === '1';",
                         20000));
  UserAtTheWindow user(session);
  run_command("xdotool windowfocus --sync " + user.window());
  ASSERT_TRUE(user.retype(username_field, username)) << user.value_of(username_field);
  ASSERT_TRUE(user.retype(password_field, password)) << user.value_of(password_field);
  user.click(button("Configure"));
  ASSERT_TRUE(page_shows(session, "return (() => {" + server_field + "})() !== null;", 5000));
  ASSERT_TRUE(user.retype(server_field, server.url())) << user.value_of(server_field);
  // Typing into one field must not have disturbed the others.
  EXPECT_EQ(user.value_of(username_field), username);
  EXPECT_EQ(user.value_of(password_field), password);

  ASSERT_TRUE(page_shows(session, "const b = (() => {" + button("Enter") + "})(); return b !== null && !b.disabled;", 5000));
  user.click(button("Enter"));
  ASSERT_TRUE(page_shows(session, "return document.querySelector('.client-header') !== null;", 30000))
      << session.execute("const e = document.querySelector('.login-error'); return e && e.textContent;");
  EXPECT_EQ(session.execute("return localStorage.getItem('sagewell_api_url');"), server.url());

  ASSERT_TRUE(page_shows(session, "return (() => {" + brief_field + "})() !== null;", 5000));
  ASSERT_TRUE(user.retype(brief_field, brief)) << user.value_of(brief_field);
  ASSERT_TRUE(page_shows(session, "const b = (() => {" + button("Start analysis") + "})(); return b !== null && !b.disabled;", 5000));
  user.click(button("Start analysis"));

  ASSERT_TRUE(page_shows(session,
                         "const title = document.getElementById('output-modal-title');"
                         "return title !== null && title.textContent === 'Analysis Complete' &&"
                         "  title.closest('[role=dialog]') !== null &&"
                         "  document.querySelector('.response-dashboard') !== null;",
                         30000))
      << session.execute("const b = document.querySelector('.explanation-bar');"
                         "return b && b.textContent;");
  const json texts = session.execute(
      "const tile = (label) => [...document.querySelectorAll('.response-dashboard-meta > div')]"
      "  .find((t) => t.querySelector('small').textContent === label).lastChild.textContent;"
      "return [document.querySelector('.explanation-bar').textContent, tile('Status'), tile('Outcome')];");
  const std::string bar = texts[0].get<std::string>();
  // "<termination label>. <counts or 0 recommendations>.", as the dialog's tiles also state.
  static const std::regex finished(
      R"(^.+\. (0 recommendations|\d+ (approved|unvalidated|vetoed)(, \d+ (unvalidated|vetoed))*)\.$)");
  EXPECT_TRUE(std::regex_match(bar, finished)) << bar;
  EXPECT_EQ(bar, texts[1].get<std::string>() + ". " + texts[2].get<std::string>() + ".");

  // A point in the dialog's header shows the dialog's own background once drawn.
  const json dialog_spot = session.execute(
      "const dialog = document.querySelector('.output-modal');"
      "const box = dialog.getBoundingClientRect();"
      "return [Math.round(box.left + 24), Math.round(box.top + 24),"
      "        getComputedStyle(dialog).backgroundColor];");
  EXPECT_TRUE(capture_window_showing(user.window(), dialog_spot,
                                     fs::path(SAGEWELL_ARTIFACTS_DIR) / "desktop-session.png"))
      << "the dialog is not drawn in the window";

  save_report_files(session, user, home.path(), documents, brief,
                    "should-we-open-a-second-bakery-in-the-neighbouring-town-next-spring-we.pdf",
                    answer_saves_with);
  // Nothing was saved anywhere the user did not choose.
  for (const char* suffix : {".md", ".html", ".pdf"}) {
    EXPECT_TRUE(file_ending_in(home.path(), suffix, 0).empty()) << suffix;
  }
}

}  // namespace
}  // namespace sagewell::desktop_test
