// The history browser and the error log panel in the real desktop window under Xvfb, against
// the reference server whose history is filled by real Quick runs: finding, reading, deleting
// and following up past analyses, then a real refusal of the server read in the error panel.
// Clicks and keys go through the X server (XTEST), so the page sees trusted input.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "page_waits.h"
#include "reference_server.h"
#include "webdriver_client.h"

namespace sagewell::desktop_test {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

const std::string kShell = SAGEWELL_SHELL_BINARY;
const std::string kServer = SAGEWELL_SERVER_BINARY;
const fs::path kArtifacts = fs::path(SAGEWELL_ARTIFACTS_DIR);
constexpr int kRetentionDays = 30;

std::string button(const std::string& scope, const std::string& label) {
  return "return [...document.querySelectorAll(" + json(scope + " button").dump() +
         ")].find((b) => b.textContent.trim() === " + json(label).dump() + ");";
}

// Clicks the middle of the element `find` (a function body returning it) with the X pointer.
bool x_click(WebDriverSession& session, const std::string& window, const std::string& find) {
  const json centre = session.execute(
      "const element = (() => {" + find + "})();"
      "if (!element) return null;"
      "element.scrollIntoView({ block: 'center' });"
      "const box = element.getBoundingClientRect();"
      "return [Math.round(box.left + box.width / 2), Math.round(box.top + box.height / 2)];");
  if (!centre.is_array()) return false;
  run_command("xdotool mousemove --sync --window " + window + " " + std::to_string(centre[0].get<int>()) +
              " " + std::to_string(centre[1].get<int>()) + " click 1");
  return true;
}

// Waits for the page's confirmation dialog and returns its text ("" when none came).
std::string wait_for_dialog(WebDriverSession& session) {
  std::string text;
  wait_until(
      [&] {
        try {
          text = session.alert_text();
          return true;
        } catch (const WebDriverError&) {
          return false;
        }
      },
      10000);
  return text;
}

// Finished Quick runs streamed over HTTP from the page with a token of the same account (the
// interface's own is out of the page's reach), one after another so the history lists them
// newest first; answers how many of them completed.
json run_quick_analyses(WebDriverSession& session, const std::string& url, const std::string& username,
                        const std::string& password, const std::vector<std::string>& briefs) {
  return session.execute(
      "const [url, username, password, briefs] = arguments;"
      "return (async () => {"
      "  const login = await fetch(url + '/auth/login', { method: 'POST',"
      "    headers: { 'Content-Type': 'application/json' }, body: JSON.stringify({ username, password }) });"
      "  const token = (await login.json()).access_token;"
      "  let completed = 0;"
      "  for (const problem_statement of briefs) {"
      "    const answer = await fetch(url + '/analysis/run/stream', { method: 'POST',"
      "      headers: { 'Content-Type': 'application/json', Authorization: 'Bearer ' + token },"
      "      body: JSON.stringify({ problem_statement, analysis_mode: 'simple', effort_level: 'medium',"
      "        context_documents: [], context_document_texts: [], sufficiency_value: 1,"
      "        feasibility_threshold: 80, max_repair_iterations: 2, theory_network_density: null,"
      "        enabled_theory_agent_ids: [], enabled_practicality_agent_ids: [], max_veto_restarts: 3,"
      "        similarity_threshold: 0.65, revision_strength: 0.5, practicality_criticality: 0.5,"
      "        category_relevance_threshold: 0.5, practicality_relevance_threshold: 0.45,"
      "        max_practicality_units: 12 }) });"
      "    const text = await answer.text();"
      "    if (answer.ok && text.includes('\"type\":\"complete\"')) completed += 1;"
      "  }"
      "  return completed;"
      "})();",
      json::array({url, username, password, briefs}));
}

const std::string kRows = "document.querySelectorAll('.history-row')";
const std::string kTotal = "(document.querySelector('.history-total') || {}).textContent";

std::string history_shows(int rows, const std::string& total) {
  return "return " + kRows + ".length === " + std::to_string(rows) + " && " + kTotal + " === " +
         json(total).dump() + " && document.querySelector('.history-row.active') !== null;";
}

// The reader shows the active row's entry with its dashboard.
const std::string kReaderShowsActiveRow =
    "const row = document.querySelector('.history-row.active');"
    "const title = document.querySelector('.history-reader-title');"
    "const chip = document.querySelector('.history-reader .response-dashboard .response-verdict-chip');"
    "return row !== null && title !== null && row.getAttribute('aria-pressed') === 'true' &&"
    "  title.textContent === row.querySelector('.history-row-prompt').textContent &&"
    "  chip !== null && chip.textContent.trim() !== '';";

TEST(DesktopHistory, PastAnalysesAndTheErrorLogWorkInTheWindow) {
  TempDir home;
  use_private_home(home.path());

  const std::string username = "history-client";
  const std::string password = "history-pass-" + std::to_string(getpid());
  ReferenceServer server(kServer, home.path() / "server", username, password,
                         {"--history-retention-days", std::to_string(kRetentionDays)});
  WebDriverService service;
  WebDriverSession session(service, kShell, {"--automation"});

  ASSERT_TRUE(sign_in_restored(session, server.url(), username, password));

  const std::vector<std::string> briefs = {
      "Should we move our warehouse from Leeds to Sheffield to cut rent by 30%?",
      "Should we open a second bakery in Lyon next spring with 180000 EUR saved?",
      "Should we raise the price of our backup plan by 4% next quarter?",
  };
  ASSERT_EQ(run_quick_analyses(session, server.url(), username, password, briefs), json(3));

  const std::string window = main_window_id();
  ASSERT_FALSE(window.empty()) << "no visible window";
  run_command("xdotool windowfocus --sync " + window);

  // The History screen lists the three runs newest first and opens the first one.
  ASSERT_TRUE(x_click(session, window, button(".client-header", "History")));
  ASSERT_TRUE(page_shows(session, history_shows(3, "3 responses"), 20000)) << session.execute("return " + kTotal);
  ASSERT_TRUE(page_shows(session, kReaderShowsActiveRow, 20000));
  // Runs finished within the same second have no defined order among themselves, so only the
  // set of prompts is checked.
  EXPECT_EQ(session.execute("return [..." + kRows + "].map((row) => row.querySelector('.history-row-prompt')"
                            ".textContent).sort();"),
            json(briefs));
  EXPECT_EQ(session.execute("return document.querySelector('.history-policy').textContent;"),
            json("History is visible only to your account. Deleted entries are hidden immediately and purged after " +
                 std::to_string(kRetentionDays) + " days."));
  EXPECT_TRUE(photograph_window(window, kArtifacts / "desktop-history.png"));

  // Searching narrows the list to the matching run; clearing the search brings all back.
  const std::string search = "input[placeholder='Search prompts and responses...']";
  ASSERT_TRUE(page_shows(session, fill_script(search, "bakery"), 5000));
  ASSERT_TRUE(page_shows(session, history_shows(1, "1 response"), 10000)) << session.execute("return " + kTotal);
  EXPECT_EQ(session.execute("return document.querySelector('.history-row .history-row-prompt').textContent;"),
            json(briefs[1]));
  ASSERT_TRUE(page_shows(session, kReaderShowsActiveRow, 10000));
  ASSERT_TRUE(page_shows(session, fill_script(search, ""), 5000));
  ASSERT_TRUE(page_shows(session, history_shows(3, "3 responses"), 10000));

  // Opening another entry shows its dashboard in the reader.
  ASSERT_TRUE(x_click(session, window, "return " + kRows + "[1];"));
  ASSERT_TRUE(page_shows(session,
                         "return " + kRows + "[1].classList.contains('active') && (() => {" +
                             kReaderShowsActiveRow + "})();",
                         10000));
  const std::string doomed =
      session.execute("return document.querySelector('.history-reader-title').textContent;").get<std::string>();
  EXPECT_EQ(session.execute("return " + kRows + "[1].querySelector('.history-row-prompt').textContent;"), json(doomed));

  // Delete asks first: declined, nothing changes; accepted, the list reloads without it.
  const std::string delete_button = button(".history-reader", "Delete");
  const std::string question = "Delete this history entry? It will disappear immediately and be retained for " +
                               std::to_string(kRetentionDays) + " days for audit and recovery before purge.";
  ASSERT_TRUE(x_click(session, window, delete_button));
  ASSERT_EQ(wait_for_dialog(session), question);
  session.dismiss_alert();
  ASSERT_TRUE(page_shows(session, history_shows(3, "3 responses"), 5000));
  EXPECT_EQ(session.execute("return document.querySelector('.history-reader-title').textContent;"), json(doomed));
  ASSERT_TRUE(x_click(session, window, delete_button));
  ASSERT_EQ(wait_for_dialog(session), question);
  session.accept_alert();
  ASSERT_TRUE(page_shows(session, history_shows(2, "2 responses"), 10000)) << session.execute("return " + kTotal);
  ASSERT_TRUE(page_shows(session, "return " + kRows + "[0].classList.contains('active');", 10000));
  EXPECT_EQ(session.execute("return document.querySelector('.history-message.notice').textContent;"),
            json("History entry deleted. It will be purged after " + std::to_string(kRetentionDays) + " days."));
  EXPECT_EQ(session.execute("return [..." + kRows + "].some((row) => row.textContent.includes(" +
                            json(doomed).dump() + "));"),
            json(false));

  // Follow up returns to the main screen with the brief and the context filled from the entry.
  ASSERT_TRUE(page_shows(session, kReaderShowsActiveRow, 10000));
  const std::string followed = session.execute("return document.querySelector('.history-reader-title').textContent;").get<std::string>();
  ASSERT_TRUE(x_click(session, window, button(".history-reader", "Follow up")));
  ASSERT_TRUE(page_shows(session,
                         "const brief = document.querySelector(\"textarea[aria-label='Decision brief']\");"
                         "return brief !== null && brief.value === " +
                             json("Follow up on this previous Sagewell analysis:\n\n" + followed +
                                  "\n\nNext question: ")
                                 .dump() +
                             ";",
                         10000))
      << session.execute("const b = document.querySelector(\"textarea[aria-label='Decision brief']\"); return b && b.value;");
  EXPECT_TRUE(page_shows(session,
                         "const context = document.querySelector(\"[aria-label='Pasted context']\");"
                         "return context !== null && context.value.startsWith("
                         "'Prior Sagewell analysis\\n\\nOriginal prompt:\\n' + " + json(followed).dump() +
                             ") && context.value.includes('\\n\\nFinal response:\\n');",
                         5000));

  // Two real refusals of the server (a search too long, then with a date) count on the badge.
  ASSERT_TRUE(x_click(session, window, button(".client-header", "History")));
  ASSERT_TRUE(page_shows(session, history_shows(2, "2 responses"), 20000));
  ASSERT_TRUE(page_shows(session, "return document.querySelector('.error-badge') === null;", 1000));
  ASSERT_TRUE(page_shows(session, fill_script(search, std::string(501, 'q')), 5000));
  ASSERT_TRUE(page_shows(session,
                         "const m = document.querySelector('.history-message.error');"
                         "const badge = document.querySelector('.error-badge');"
                         "return m !== null && m.textContent.includes('API Error 422') &&"
                         "  badge !== null && !badge.hidden && badge.textContent === '1 error';",
                         10000));
  // The refused load leaves no page, yet the footer keeps the period the server stated.
  EXPECT_EQ(session.execute("return document.querySelector('.history-policy').textContent;"),
            json("History is visible only to your account. Deleted entries are hidden immediately and purged after " +
                 std::to_string(kRetentionDays) + " days."));
  ASSERT_TRUE(page_shows(session, fill_script(".history-filters input[type=date]", "2026-01-01"), 5000));
  ASSERT_TRUE(page_shows(session, "return document.querySelector('.error-badge').textContent === '2 errors';", 10000));

  // The badge opens the panel from the keyboard; its search and filters narrow the rows.
  const std::string panel = "[role=dialog][aria-labelledby=error-panel-title]";
  const std::string panel_count =
      "return (document.querySelector('" + panel + " .error-panel-count') || {}).textContent === ";
  ASSERT_TRUE(page_shows(session, "document.querySelector('.error-badge').focus();"
                                  "return document.activeElement.classList.contains('error-badge');",
                         5000));
  run_command("xdotool key --clearmodifiers Return");
  ASSERT_TRUE(page_shows(session, panel_count + "'2 entries';", 10000));
  EXPECT_EQ(session.execute("return [...document.querySelectorAll('" + panel +
                            " .error-severity')].map((e) => e.textContent).join(',');"),
            json("ERROR,ERROR"));
  ASSERT_TRUE(page_shows(session, fill_script(panel + " input[aria-label='Search errors']", "date_from=2026"), 5000));
  ASSERT_TRUE(page_shows(session, panel_count + "'1 entries';", 5000));
  ASSERT_TRUE(x_click(session, window, "return document.querySelector('" + panel + " .error-row .error-message');"));
  ASSERT_TRUE(page_shows(session,
                         "const d = document.querySelector('" + panel + " .error-entry-details');"
                         "return d !== null && d.textContent.includes('Status: 422') &&"
                         "  d.textContent.includes('q must be at most 500 characters') &&"
                         "  /URL: GET http:\\/\\/127\\.0\\.0\\.1:\\d+\\/history\\?.*date_from=2026-01-01/.test(d.textContent);",
                         5000))
      << session.execute("const d = document.querySelector('" + panel + " .error-entry-details'); return d && d.textContent;");
  EXPECT_TRUE(photograph_window(window, kArtifacts / "desktop-error-panel.png"));
  ASSERT_TRUE(page_shows(session, fill_script(panel + " input[aria-label='Search errors']", ""), 5000));
  ASSERT_TRUE(page_shows(session, panel_count + "'2 entries';", 5000));
  ASSERT_TRUE(page_shows(session, fill_script(panel + " select[aria-label='Category']", "auth", "change"), 5000));
  ASSERT_TRUE(page_shows(session,
                         "return document.querySelectorAll('" + panel + " .error-row').length === 0;", 5000));
  ASSERT_TRUE(page_shows(session, fill_script(panel + " select[aria-label='Category']", "api", "change"), 5000));
  ASSERT_TRUE(page_shows(session,
                         "return document.querySelectorAll('" + panel + " .error-row').length === 2;", 5000));

  // Escape closes the panel and gives the focus back to the badge; the screen is as it was.
  run_command("xdotool key --clearmodifiers Escape");
  ASSERT_TRUE(page_shows(session,
                         "return document.querySelector('" + panel + "') === null &&"
                         "  document.activeElement !== null && document.activeElement.classList.contains('error-badge');",
                         5000));
  EXPECT_EQ(session.execute("return document.querySelector(" + json(search).dump() + ").value.length;"), json(501));
  EXPECT_EQ(session.execute("return document.querySelector('.error-badge').textContent;"), json("2 errors"));
}

}  // namespace
}  // namespace sagewell::desktop_test
