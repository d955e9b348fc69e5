// The history screen in Chromium against its own reference server, whose history is
// filled by real analysis runs: paging, the search delay, stale answers, the reader and its
// actions, deleting, following up and the message bar.
import { readFile } from "node:fs/promises";
import { expect, test, type Page, type Request } from "@playwright/test";
import { followUpFields } from "../src/app/followUp";
import type { HistoryEntry } from "../src/history/historyApi";
import { reportFileSlug } from "../src/report/export/exportTitle";
import type { AnalysisRequestFields } from "../src/analysis/request";
import { referenceToken, runReferenceAnalyses } from "../src/testing/referenceAnalysis";
import { startReferenceServer, type ReferenceServer } from "../src/testing/referenceServer";
import { seriousViolations } from "./axe";
import { explanationBar, openSignedIn, screenshotPath } from "./support";

const RETENTION_DAYS = 45;
const HANA = { username: "hana", password: "sixty-one entries", role: "client" } as const;
const DORA = { username: "dora", password: "three entries 3", role: "client" } as const;

const bakery = (n: number) =>
  `Bakery plan ${n}: should we open a second bakery in Lyon with ${150 + n * 10}000 EUR saved?`;
const pricing = (n: number) =>
  `Pricing plan ${n}: should we raise the price of our backup plan by ${2 + (n % 9)}% next quarter?`;

// 61 entries: three about a bakery (two of them Deep runs), the rest about prices.
const HANA_RUNS: AnalysisRequestFields[] = [
  { problem_statement: bakery(1), analysis_mode: "full" },
  { problem_statement: bakery(2), analysis_mode: "full" },
  { problem_statement: bakery(3), analysis_mode: "simple" },
  ...Array.from({ length: 58 }, (_, n) => ({
    problem_statement: pricing(n + 1),
    analysis_mode: "simple",
  })),
];
const DORA_RUNS: AnalysisRequestFields[] = [
  "Should we hire two more support engineers before the winter peak?",
  "Should we move our warehouse from Leeds to Sheffield to cut rent by 30%?",
  "Should we  offer\nannual billing with a 15% discount?",
].map((problem_statement) => ({ problem_statement, analysis_mode: "simple" }));

let server: ReferenceServer;
const tokens = new Map<string, string>();

test.beforeAll(async () => {
  test.setTimeout(240_000);
  server = await startReferenceServer({
    accounts: [HANA, DORA],
    extraArgs: ["--history-retention-days", String(RETENTION_DAYS)],
  });
  await Promise.all([
    runReferenceAnalyses(server.url, HANA, HANA_RUNS),
    runReferenceAnalyses(server.url, DORA, DORA_RUNS, 1),
  ]);
  for (const who of [HANA, DORA]) tokens.set(who.username, await referenceToken(server.url, who));
});
test.afterAll(() => server?.stop());

const isList = (url: URL) => url.pathname === "/history";
const isEntry = (url: URL) => url.pathname.startsWith("/history/");
const listUrl = (request: Request) => new URL(request.url());

/** Collects the history requests the page sends from now on. */
function recordRequests(page: Page, method = "GET") {
  const sent: URL[] = [];
  page.on("request", (request) => {
    const url = new URL(request.url());
    if (request.method() === method && url.pathname.startsWith("/history")) sent.push(url);
  });
  return sent;
}

/** Opens the main screen of a stored session of the account, on this suite's server. */
async function openMain(page: Page, who: { username: string }) {
  await openSignedIn(page, server.url, tokens.get(who.username)!);
}

async function openHistory(page: Page, who: { username: string }) {
  await openMain(page, who);
  await page.getByRole("button", { name: "History" }).click();
  await expect(page.locator(".history-row.active")).toHaveCount(1);
  await expect(page.locator(".history-reader")).toBeVisible();
}

const listPanel = (page: Page) => page.getByRole("region", { name: "Past responses" });
const readerPanel = (page: Page) => page.getByRole("region", { name: "Selected response" });
const rows = (page: Page) => page.locator(".history-row");
const readerTitle = (page: Page) => page.locator(".history-reader-title");
const notice = (page: Page) => page.locator(".history-message.notice");
const searchBox = (page: Page) => page.getByPlaceholder("Search prompts and responses...");

/** The reader shows the row's entry, and the row is the pressed one. */
async function expectOpened(page: Page, row: number) {
  const target = rows(page).nth(row);
  await expect(target).toHaveClass(/\bactive\b/);
  await expect(target).toHaveAttribute("aria-pressed", "true");
  await expect(readerTitle(page)).toHaveText(
    (await target.locator(".history-row-prompt").textContent()) ?? "",
  );
}

test("61 responses give three pages, and every page opens its first entry", async ({ page }) => {
  const sent = recordRequests(page);
  await openHistory(page, HANA);
  const panel = listPanel(page);
  const previous = panel.getByRole("button", { name: "Previous", exact: true });
  const next = panel.getByRole("button", { name: "Next", exact: true });

  await expect(panel.locator(".history-total")).toHaveText("61 responses");
  await expect(panel.getByText("Page 1 of 3")).toBeVisible();
  await expect(previous).toBeDisabled();
  await expect(rows(page)).toHaveCount(30);
  await expectOpened(page, 0);
  expect(sent.filter(isList).map((url) => url.search)).toEqual(["?page=1&page_size=30"]);
  await expect(page.locator(".history-policy")).toHaveText(
    `History is visible only to your account. Deleted entries are hidden immediately and purged after ${RETENTION_DAYS} days.`,
  );
  await expect(explanationBar(page)).toHaveText(
    "Search prior Sagewell analyses, reopen final outputs, or use one as context for a follow-up.",
  );
  // Newest first: the last runs were the price questions.
  await expect(rows(page).first().locator(".history-row-prompt")).toContainText("Pricing plan");
  await expect(rows(page).first().locator(".history-row-meta")).toHaveText(
    /^[A-Z][a-z]{2} \d{1,2}, \d{4}, \d{1,2}:\d{2} [AP]M · Quick analysis( · \d+ (ms|sec))?$/,
  );

  for (const layout of [
    { width: 1200, height: 800 },
    { width: 1024, height: 640 },
    { width: 900, height: 600 },
  ]) {
    await page.setViewportSize(layout);
    await page.screenshot({ path: screenshotPath(`history-${layout.width}x${layout.height}`) });
  }
  await page.setViewportSize({ width: 1360, height: 860 });

  await next.click();
  await expect(panel.getByText("Page 2 of 3")).toBeVisible();
  await expect(rows(page)).toHaveCount(30);
  await expectOpened(page, 0);
  await next.click();
  await expect(panel.getByText("Page 3 of 3")).toBeVisible();
  await expect(rows(page)).toHaveCount(1);
  await expect(next).toBeDisabled();
  await expectOpened(page, 0);
  await previous.click();
  await expect(panel.getByText("Page 2 of 3")).toBeVisible();
  expect(sent.filter(isList).map((url) => url.searchParams.get("page"))).toEqual([
    "1",
    "2",
    "3",
    "2",
  ]);

  // A filter takes effect at once and starts again on page 1.
  await page.getByLabel("Type").selectOption("Deep analysis");
  await expect(panel.locator(".history-total")).toHaveText("2 responses");
  await expect(panel.getByText("Page 1 of 1")).toBeVisible();
  await expect(previous).toBeDisabled();
  await expect(next).toBeDisabled();
  await expectOpened(page, 0);
  await expect(page.locator(".history-eyebrow")).toHaveText("Deep analysis");
  expect(sent.filter(isList).at(-1)?.search).toBe(
    "?page=1&page_size=30&analysis_type=Deep+analysis",
  );

  // Dates in the future leave nothing.
  await page.getByLabel("Type").selectOption("");
  await page.getByLabel("From").fill("2099-01-01");
  await expect(panel.getByText("No history entries match the current filters.")).toBeVisible();
  await expect(panel.locator(".history-total")).toHaveText("0 responses");
  await expect(panel.getByText("Page 1 of 1")).toBeVisible();
  await expect(
    readerPanel(page).getByText("Select a previous analysis to read the final response."),
  ).toBeVisible();

  // Back discards the screen: it opens again on page 1 without filters.
  await page.getByRole("button", { name: "Back", exact: true }).click();
  await expect(page.locator(".client-header")).toBeVisible();
  await page.getByRole("button", { name: "History" }).click();
  await expect(page.getByLabel("From")).toHaveValue("");
  await expect(listPanel(page).locator(".history-total")).toHaveText("61 responses");
  await expect(listPanel(page).getByText("Page 1 of 3")).toBeVisible();
  await expectOpened(page, 0);
});

test("typing searches once, 250 ms after the last keystroke, from page 1", async ({ page }) => {
  await page.clock.install();
  await openMain(page, HANA);
  await page.clock.pauseAt(Date.now() + 1000);
  await page.getByRole("button", { name: "History" }).click();
  await expectOpened(page, 0);
  await listPanel(page).getByRole("button", { name: "Next", exact: true }).click();
  await expect(listPanel(page).getByText("Page 2 of 3")).toBeVisible();
  await expectOpened(page, 0);
  // An untouched search box never sends the list back to page 1.
  await page.clock.runFor(1000);
  await expect(listPanel(page).getByText("Page 2 of 3")).toBeVisible();

  const sent = recordRequests(page);
  await searchBox(page).pressSequentially("bakery lyon", { delay: 30 });
  await page.clock.runFor(249);
  // Long enough in real time for a request to show if the timer had fired.
  await page.waitForTimeout(300);
  expect(sent.filter(isList)).toHaveLength(0);

  const searched = page.waitForRequest((request) => isList(new URL(request.url())));
  await page.clock.runFor(1);
  expect(listUrl(await searched).search).toBe("?page=1&page_size=30&q=bakery+lyon");
  await expect(listPanel(page).locator(".history-total")).toHaveText("3 responses");
  await expect(listPanel(page).getByText("Page 1 of 1")).toBeVisible();
  await expectOpened(page, 0);
  await expect(readerTitle(page)).toContainText("Bakery plan");
  await page.clock.runFor(1000);
  await page.waitForTimeout(300);
  expect(sent.filter(isList)).toHaveLength(1);
});

test("a slower earlier answer never replaces a newer one", async ({ page }) => {
  await openHistory(page, HANA);
  let releaseList = () => {};
  const listHeld = new Promise<void>((resolve) => (releaseList = resolve));
  const isSlowSearch = (url: URL) => isList(url) && url.searchParams.get("q") === "pricing";
  // The real answer to the first search arrives only after the second search was answered.
  await page.route(isSlowSearch, async (route) => {
    const response = await route.fetch();
    await listHeld;
    await route.fulfill({ response });
  });
  const slowList = page.waitForRequest((r) => isSlowSearch(new URL(r.url())));
  await searchBox(page).fill("pricing");
  await slowList;
  await searchBox(page).fill("bakery");
  await expect(listPanel(page).locator(".history-total")).toHaveText("3 responses");
  const finished = page.waitForEvent("requestfinished", (r) => isSlowSearch(new URL(r.url())));
  releaseList();
  await finished;
  await page.waitForTimeout(300);
  await expect(listPanel(page).locator(".history-total")).toHaveText("3 responses");
  await expect(readerTitle(page)).toContainText("Bakery plan");

  // The same for the reader: the first entry asked for from now on arrives last.
  let releaseEntry = () => {};
  const entryHeld = new Promise<void>((resolve) => (releaseEntry = resolve));
  let slowUrl = "";
  await page.route(isEntry, async (route) => {
    const response = await route.fetch();
    if (!slowUrl) {
      slowUrl = route.request().url();
      await entryHeld;
    }
    await route.fulfill({ response });
  });
  await rows(page).nth(1).click();
  await expect(readerPanel(page).getByText("Loading response...")).toBeVisible();
  await rows(page).nth(2).click();
  await expectOpened(page, 2);
  const entryFinished = page.waitForEvent("requestfinished", (r) => r.url() === slowUrl);
  releaseEntry();
  await entryFinished;
  await page.waitForTimeout(300);
  await expectOpened(page, 2);
});

/** The entry the page loads next, as the server sent it. */
function nextEntry(page: Page): Promise<HistoryEntry> {
  return page
    .waitForResponse((r) => isEntry(new URL(r.url())) && r.request().method() === "GET")
    .then((r) => r.json() as Promise<HistoryEntry>);
}

test("the reader shows the dashboard and copies, prints and downloads it", async ({
  page,
  context,
}) => {
  await context.grantPermissions(["clipboard-read", "clipboard-write"]);
  await openMain(page, HANA);
  const loaded = nextEntry(page);
  await page.getByRole("button", { name: "History" }).click();
  const entry = await loaded;
  const reader = readerPanel(page);
  await expect(readerTitle(page)).toHaveText(entry.prompt);
  await expect(reader.locator(".history-eyebrow")).toHaveText("Quick analysis");
  await expect(reader.locator(".history-prompt-block")).toHaveText(
    `Original prompt${entry.prompt}`,
  );
  const dashboard = reader.locator(".response-dashboard");
  await expect(dashboard).toBeVisible();
  await expect(dashboard.locator(".response-verdict-chip")).not.toBeEmpty();
  // The dashboard's wide tables scroll sideways in the narrower reader and cannot take the
  // focus yet; that belongs to the report views, so it is left out here.
  const findings = await seriousViolations(page);
  expect(
    findings.filter(
      (finding) =>
        finding.id !== "scrollable-region-focusable" ||
        !finding.targets.every((target) => target.includes(".response-table-wrap")),
    ),
  ).toEqual([]);

  await reader.getByRole("button", { name: "Copy" }).click();
  await expect(notice(page)).toHaveText("Copied prompt and response.");
  expect(await page.evaluate(() => navigator.clipboard.readText())).toBe(
    `Prompt\n\n${entry.prompt}\n\nResponse\n\n${entry.final_output}`,
  );

  const html = reader.getByRole("button", { name: "HTML" });
  await expect(html).toHaveAttribute("title", "Download a print-friendly HTML fallback");
  const download = page.waitForEvent("download");
  await html.click();
  const file = await download;
  expect(file.suggestedFilename()).toBe(`${reportFileSlug(entry.prompt)}.html`);
  const saved = await readFile(await file.path(), "utf8");
  expect(saved).toContain(`<title>${entry.prompt}</title>`);
  expect(saved).toContain("response-dashboard");
  await expect(notice(page)).toHaveText("Downloaded print-friendly HTML fallback.");

  const pdf = reader.getByRole("button", { name: "PDF" });
  await expect(pdf).toHaveAttribute("title", "Download or save this dashboard as a PDF");
  await pdf.click();
  await expect(notice(page)).toHaveText("PDF export opened. Use Save as PDF in the print dialog.");
  await expect(page.locator('iframe[title="Sagewell PDF export"]')).toHaveCount(1);
  await expect(pdf).toBeEnabled();
  await expect(pdf).toHaveText("PDF");

  // Printed, the screen shows the dashboard alone.
  await page.emulateMedia({ media: "print" });
  await expect(dashboard).toBeVisible();
  for (const part of [
    page.getByRole("form", { name: "History filters" }),
    listPanel(page),
    reader.locator(".history-actions"),
    reader.locator(".history-prompt-block"),
    page.locator(".history-policy"),
    notice(page),
  ]) {
    await expect(part).toBeHidden();
  }
});

test("Delete asks first; then the list reloads and opens its first entry", async ({ page }) => {
  const deletes = recordRequests(page, "DELETE");
  await openHistory(page, DORA);
  await expect(listPanel(page).locator(".history-total")).toHaveText("3 responses");
  const doomed = (await rows(page).nth(1).locator(".history-row-prompt").textContent()) ?? "";
  await rows(page).nth(1).click();
  await expectOpened(page, 1);
  const question = `Delete this history entry? It will disappear immediately and be retained for ${RETENTION_DAYS} days for audit and recovery before purge.`;

  const declined = new Promise<string>((resolve) =>
    page.once("dialog", (dialog) => {
      resolve(dialog.message());
      void dialog.dismiss();
    }),
  );
  await readerPanel(page).getByRole("button", { name: "Delete" }).click();
  expect(await declined).toBe(question);
  await page.waitForTimeout(300);
  expect(deletes).toHaveLength(0);
  await expectOpened(page, 1);

  page.once("dialog", (dialog) => void dialog.accept());
  const reloaded = page.waitForRequest((r) => isList(new URL(r.url())));
  await readerPanel(page).getByRole("button", { name: "Delete" }).click();
  await reloaded;
  await expect(notice(page)).toHaveText(
    `History entry deleted. It will be purged after ${RETENTION_DAYS} days.`,
  );
  expect(deletes).toHaveLength(1);
  await expect(listPanel(page).locator(".history-total")).toHaveText("2 responses");
  await expectOpened(page, 0);
  await expect(rows(page).filter({ hasText: doomed })).toHaveCount(0);
});

test("Follow up fills the brief and the context and opens the context panel", async ({ page }) => {
  await openMain(page, DORA);
  const loaded = nextEntry(page);
  await page.getByRole("button", { name: "History" }).click();
  const entry = await loaded;
  await expect(readerTitle(page)).toHaveText(entry.prompt.replace(/\s+/g, " ").trim());
  await readerPanel(page).getByRole("button", { name: "Follow up" }).click();

  const fields = followUpFields(entry);
  await expect(page.locator(".client-header")).toBeVisible();
  await expect(page.getByLabel("Decision brief")).toHaveValue(fields.problemStatement);
  const context = page.getByRole("complementary", { name: "Client Context" });
  await expect(context).toBeVisible();
  await expect(context.getByLabel("Pasted context")).toHaveValue(fields.pastedContext);
});

test("a refused load fills the message bar; a support code adds the support link", async ({
  page,
}) => {
  await openHistory(page, HANA);
  await searchBox(page).fill("x".repeat(501));
  const alert = page.getByRole("alert");
  await expect(alert).toHaveText(/^API Error 422: .*q must be at most 500 characters/);
  await expect(alert).toHaveClass("history-message error");
  await expect(alert.getByRole("link")).toHaveCount(0);
  await expect(listPanel(page).locator(".history-total")).toHaveText("History");
  await expect(rows(page)).toHaveCount(0);
  await expect(
    readerPanel(page).getByText("Select a previous analysis to read the final response."),
  ).toBeVisible();
  await expect(page.locator(".error-badge")).toHaveText("1 error");
  await page.screenshot({ path: screenshotPath("history-refused") });

  // The reference server names no support code; a gateway in front of it may. Its refusal
  // of one request stands in for that here.
  await page.route(isList, (route) =>
    route.fulfill({
      status: 503,
      headers: { "Access-Control-Allow-Origin": "*", "Content-Type": "text/plain" },
      body: "Service unavailable. Request id: gw-7f3a9.",
    }),
  );
  await searchBox(page).fill("pricing");
  await expect(alert).toHaveText(
    "API Error 503: Service unavailable. Request id: gw-7f3a9. Contact support",
  );
  const link = alert.getByRole("link", { name: "Contact support" });
  await expect(link).toHaveAttribute("href", /^mailto:.*gw-7f3a9/);
  await page.unroute(isList);

  // The next load clears the error.
  await page.getByRole("button", { name: "Refresh" }).click();
  await expect(alert).toHaveCount(0);
  await expect(listPanel(page).locator(".history-total")).not.toHaveText("History");
  await expectOpened(page, 0);
});
