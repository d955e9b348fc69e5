// The error badge and panel in Chromium: on the fixture page, whose store the test fills
// with entries of every severity and with incidents, and in the application after real
// refusals of the suite's reference server.
import { readFile } from "node:fs/promises";
import { expect, test, type Download, type Locator, type Page } from "@playwright/test";
import type { addIncident, logError } from "../src/errors/errorLog";
import {
  errorsAsCsv,
  errorsAsText,
  formatErrorEntry,
  formatIncidentReport,
  type ErrorLogEntry,
  type Incident,
  type LogErrorOptions,
} from "../src/errors/errorLog";
import { seriousViolations } from "./axe";
import { screenshotPath, signIn, uiUrl } from "./support";

declare global {
  interface Window {
    /** The fixture page's store. */
    __SAGEWELL_ERROR_LOG__?: { logError: typeof logError; addIncident: typeof addIncident };
  }
}

const NOW = "2026-12-16T01:02:03.456Z";
const STAMP = "2026-12-16T01-02-03";

async function openFixture(page: Page) {
  await page.goto(`${uiUrl()}/error-log/index.html`);
  await expect(page.getByRole("heading", { name: "Error log fixture" })).toBeVisible();
}

function log(page: Page, message: string, options: LogErrorOptions = {}): Promise<ErrorLogEntry> {
  return page.evaluate(
    ([text, extra]) => window.__SAGEWELL_ERROR_LOG__!.logError(text, extra),
    [message, options] as const,
  );
}

const badge = (page: Page) => page.locator(".error-badge");
const panel = (page: Page) => page.getByRole("dialog", { name: "Error Log" });
const entryRows = (page: Page) => panel(page).locator(".error-row");

async function saved(download: Promise<Download>): Promise<{ name: string; text: string }> {
  const file = await download;
  return { name: file.suggestedFilename(), text: await readFile(await file.path(), "utf8") };
}

async function exportAs(page: Page, kind: string) {
  const download = page.waitForEvent("download");
  await panel(page).getByRole("button", { name: `.${kind}`, exact: true }).click();
  return saved(download);
}

/** The colour a token resolves to, in the form computed styles use. */
async function tokenColour(page: Page, token: string): Promise<string> {
  return page.evaluate((name) => {
    const probe = document.createElement("span");
    probe.style.color = `var(${name})`;
    document.body.append(probe);
    const colour = getComputedStyle(probe).color;
    probe.remove();
    return colour;
  }, token);
}

const colourOf = (locator: Locator) => locator.evaluate((node) => getComputedStyle(node).color);

test("the badge counts the entries worth attention; the panel lists them all", async ({
  page,
}) => {
  await page.setViewportSize({ width: 1200, height: 800 });
  await openFixture(page);
  await log(page, "Catalogue refreshed late", { severity: "info", category: "api" });
  await page.waitForTimeout(200);
  await expect(badge(page)).toHaveCount(0);

  await log(page, "API Error 500: the server failed", {
    category: "api",
    feature: "/history",
    url: "http://127.0.0.1:9/history?page=1",
    method: "GET",
    statusCode: 500,
    responseBody: "x".repeat(400),
    stack: Array.from({ length: 40 }, (_, n) => `    at frame${n} (app.js:${n}:1)`).join("\n"),
  });
  await expect(badge(page)).toHaveText("1 error");
  await log(page, "Token refresh refused", { severity: "warning", category: "auth" });
  await expect(badge(page)).toHaveText("2 errors");
  await log(page, "The analysis budget ran out", {
    severity: "critical",
    detail: "The Deep run stopped after 9 rounds.",
  });
  await log(page, "Theme stored", { severity: "info", category: "runtime" });
  await expect(badge(page)).toHaveText("3 errors");
  await expect(badge(page)).toHaveCSS("position", "fixed");
  await expect(badge(page)).toHaveCSS("right", "16px");
  await expect(badge(page)).toHaveCSS("bottom", "16px");
  await expect(badge(page)).toHaveCSS("font-size", "11px");

  await badge(page).click();
  await expect(panel(page)).toBeVisible();
  await expect(badge(page)).toBeHidden();
  await expect(panel(page).locator(".error-panel-count")).toHaveText("5 entries");
  await expect(panel(page).locator(".error-severity")).toHaveText([
    "INFO",
    "CRITICAL",
    "WARNING",
    "ERROR",
    "INFO",
  ]);
  await expect(panel(page).locator(".error-category")).toHaveText([
    "Runtime",
    "Analysis",
    "Auth",
    "API",
    "API",
  ]);
  await expect(entryRows(page).first().locator(".error-time")).toHaveText(/^\d{2}:\d{2}:\d{2}$/);
  const accent = await tokenColour(page, "--color-accent");
  const warn = await tokenColour(page, "--color-warn");
  const error = await tokenColour(page, "--color-error");
  const severities = panel(page).locator(".error-severity");
  expect(await colourOf(severities.nth(0))).toBe(accent);
  expect(await colourOf(severities.nth(1))).toBe(error);
  expect(await colourOf(severities.nth(2))).toBe(warn);
  expect(await colourOf(severities.nth(3))).toBe(error);
  // 90 % of the window up to 900 pixels wide, 80 % of its height.
  const box = (await panel(page).boundingBox())!;
  expect(box.width).toBe(900);
  expect(box.height).toBe(640);

  // Entries logged while the panel is open appear on top at once.
  await log(page, "Upload failed for plan.pdf", { fileName: "plan.pdf" });
  await expect(panel(page).locator(".error-panel-count")).toHaveText("6 entries");
  await expect(entryRows(page).first()).toContainText("Upload failed for plan.pdf");

  // A row opens its details, one at a time; a second click closes it.
  const apiRow = entryRows(page).filter({ hasText: "API Error 500" });
  await apiRow.locator(".error-message").click();
  const details = apiRow.locator(".error-entry-details");
  await expect(details).toContainText("Feature: /history");
  await expect(details).toContainText("URL: GET http://127.0.0.1:9/history?page=1");
  await expect(details).toContainText("Status: 500");
  await expect(details).toContainText(`Response: ${"x".repeat(300)}`);
  await expect(details).not.toContainText("x".repeat(301));
  await expect(details.locator(".error-stack")).toHaveCSS("max-height", "150px");
  expect(
    await details.locator(".error-stack").evaluate((node) => node.scrollHeight > node.clientHeight),
  ).toBe(true);
  expect(await seriousViolations(page)).toEqual([]);
  for (const layout of [
    { width: 1200, height: 800 },
    { width: 1024, height: 640 },
    { width: 900, height: 600 },
  ]) {
    await page.setViewportSize(layout);
    await page.screenshot({ path: screenshotPath(`error-log-${layout.width}x${layout.height}`) });
  }
  const criticalRow = entryRows(page).filter({ hasText: "budget ran out" });
  await criticalRow.locator(".error-message").click();
  await expect(criticalRow.locator(".error-entry-details")).toHaveText(
    "Detail: The Deep run stopped after 9 rounds.",
  );
  await expect(panel(page).locator(".error-entry-details")).toHaveCount(1);
  await criticalRow.locator(".error-message").click();
  await expect(panel(page).locator(".error-entry-details")).toHaveCount(0);

  // Only a click on the backdrop closes the panel.
  await panel(page).locator(".error-panel-toolbar").click();
  await expect(panel(page)).toBeVisible();
  await page.mouse.click(5, 5);
  await expect(panel(page)).toHaveCount(0);
  await expect(badge(page)).toHaveText("4 errors");
});

test("exports hold the filtered list under time-stamped names", async ({ page }) => {
  await page.clock.install({ time: Date.parse(NOW) - 60_000 });
  await openFixture(page);
  await page.clock.pauseAt(NOW);
  const warning = await log(page, 'Token refresh refused: "expired", retry later', {
    severity: "warning",
    category: "auth",
    url: "http://127.0.0.1:9/auth/refresh?a=1,b=2",
  });
  const failures = [
    await log(page, "API Error 404: history entry not found", {
      category: "api",
      url: "http://127.0.0.1:9/history/abc",
    }),
    await log(page, "Failed to fetch", { feature: "/history" }),
  ];
  await badge(page).click();

  await panel(page).getByLabel("Severity").selectOption("warning");
  await expect(panel(page).locator(".error-panel-count")).toHaveText("1 entries");
  const json = await exportAs(page, "json");
  expect(json.name).toBe(`sagewell-errors-${STAMP}.json`);
  expect(JSON.parse(json.text)).toEqual([warning]);
  const csv = await exportAs(page, "csv");
  expect(csv.name).toBe(`sagewell-errors-${STAMP}.csv`);
  expect(csv.text).toBe(errorsAsCsv([warning]));
  expect(csv.text.split("\n")[1]).toContain('"Token refresh refused: ""expired"", retry later"');

  // A search for part of a request path finds entries through their URL or feature.
  await panel(page).getByLabel("Severity").selectOption("");
  await panel(page).getByPlaceholder("Search errors...").fill("/HISTORY");
  await expect(panel(page).locator(".error-panel-count")).toHaveText("2 entries");
  const text = await exportAs(page, "txt");
  const logFile = await exportAs(page, "log");
  expect(text.name).toBe(`sagewell-errors-${STAMP}.txt`);
  expect(logFile.name).toBe(`sagewell-errors-${STAMP}.log`);
  expect(text.text).toBe(errorsAsText([...failures].reverse()));
  expect(logFile.text).toBe(text.text);
  expect(text.text.match(/^---$/gm)).toHaveLength(1);

  await panel(page).getByLabel("Category").selectOption("upload");
  await expect(panel(page).getByText("No errors recorded")).toBeVisible();
  const empty = await exportAs(page, "csv");
  expect(empty.text).toBe(
    "timestamp,severity,category,message,feature,fileName,url,method,statusCode,uploadStatus,detail",
  );
});

test("Copy marks the item for 1.5 s; incidents list their entries", async ({
  page,
  context,
}) => {
  await context.grantPermissions(["clipboard-read", "clipboard-write"]);
  await page.clock.install();
  await openFixture(page);
  const first = await log(page, "API Error 502: bad gateway", { category: "api" });
  const second = await log(page, "Failed to fetch", { feature: "/agents" });
  const incident: Incident = {
    id: "inc-1",
    label: "History requests refused",
    timestamp: second.timestamp,
    feature: "history",
    entries: [first, second],
    resolved: false,
  };
  await page.evaluate((value) => window.__SAGEWELL_ERROR_LOG__!.addIncident(value), incident);
  await badge(page).click();
  await page.clock.pauseAt(Date.now() + 1000);
  const clipboard = () => page.evaluate(() => navigator.clipboard.readText());

  const copies = panel(page).locator(".error-copy");
  await copies.nth(0).click();
  await expect(copies).toHaveText(["Copied", "Copy"]);
  expect(await clipboard()).toBe(formatErrorEntry(second));
  // The copy button does not open its row.
  await expect(panel(page).locator(".error-entry-details")).toHaveCount(0);
  await page.clock.runFor(1000);
  await copies.nth(1).click();
  await expect(copies).toHaveText(["Copy", "Copied"]);
  expect(await clipboard()).toBe(formatErrorEntry(first));
  // The first copy's timer clears the marker, wherever it stands by then.
  await page.clock.runFor(499);
  await expect(copies).toHaveText(["Copy", "Copied"]);
  await page.clock.runFor(1);
  await expect(copies).toHaveText(["Copy", "Copy"]);

  await panel(page).getByRole("tab", { name: "Incidents (1)" }).click();
  await expect(panel(page).getByRole("tab", { name: "Incidents (1)" })).toHaveAttribute(
    "aria-selected",
    "true",
  );
  const row = entryRows(page).first();
  await expect(row.locator(".error-row-toggle")).toContainText("History requests refused");
  await expect(row.locator(".incident-count")).toHaveText("2 errors");
  await expect(row.locator(".incident-meta")).toHaveText("history · Open");
  await expect(row.locator(".incident-dot")).toHaveCSS(
    "background-color",
    await tokenColour(page, "--color-error"),
  );
  await row.locator(".error-message").click();
  await expect(row.locator(".incident-entries li")).toHaveCount(2);
  await row.locator(".error-copy").click();
  await expect(row.locator(".error-copy")).toHaveText("Copied");
  expect(await clipboard()).toBe(formatIncidentReport(incident));
  await page.clock.runFor(1500);
  await expect(row.locator(".error-copy")).toHaveText("Copy");
});

test("Clear all asks only when there is something to clear; Escape returns the focus", async ({
  page,
}) => {
  await openFixture(page);
  const notes = page.getByLabel("Notes");
  await notes.fill("half-written note");
  await log(page, "API Error 500: the server failed", { category: "api" });
  const dialogs: string[] = [];
  let answer = false;
  page.on("dialog", (dialog) => {
    dialogs.push(dialog.message());
    void (answer ? dialog.accept() : dialog.dismiss());
  });

  await badge(page).focus();
  await page.keyboard.press("Enter");
  await expect(panel(page)).toBeVisible();
  await page.keyboard.press("Escape");
  await expect(panel(page)).toHaveCount(0);
  await expect(badge(page)).toBeFocused();
  await expect(notes).toHaveValue("half-written note");

  await page.keyboard.press("Enter");
  await panel(page).getByRole("button", { name: "Clear all" }).click();
  expect(dialogs).toEqual(["Clear all logged errors?"]);
  await expect(entryRows(page)).toHaveCount(1);
  answer = true;
  await panel(page).getByRole("button", { name: "Clear all" }).click();
  expect(dialogs).toHaveLength(2);
  await expect(panel(page).getByText("No errors recorded")).toBeVisible();
  await expect(panel(page).locator(".error-panel-count")).toHaveText("0 entries");
  // Nothing left: clearing again does not ask.
  await panel(page).getByRole("button", { name: "Clear all" }).click();
  await page.waitForTimeout(200);
  expect(dialogs).toHaveLength(2);
  await panel(page).getByPlaceholder("Search errors...").press("Escape");
  await expect(panel(page)).toHaveCount(0);
  await expect(badge(page)).toHaveCount(0);
});

test("real refusals of the server reach the badge and the panel", async ({ page }) => {
  await signIn(page);
  await page.getByRole("button", { name: "History" }).click();
  const search = page.getByPlaceholder("Search prompts and responses...");
  await search.fill("q".repeat(501));
  await expect(page.locator(".history-message.error")).toContainText("API Error 422");
  await expect(badge(page)).toHaveText("1 error");
  await page.getByLabel("From").fill("2026-01-01");
  await expect(badge(page)).toHaveText("2 errors");

  await badge(page).focus();
  await page.keyboard.press("Enter");
  await expect(panel(page).locator(".error-panel-count")).toHaveText("2 entries");
  await expect(panel(page).locator(".error-severity")).toHaveText(["ERROR", "ERROR"]);
  await expect(panel(page).locator(".error-category")).toHaveText(["API", "API"]);
  await panel(page).getByPlaceholder("Search errors...").fill("date_from=2026");
  await expect(panel(page).locator(".error-panel-count")).toHaveText("1 entries");
  const row = entryRows(page).first();
  await row.locator(".error-message").click();
  await expect(row.locator(".error-entry-details")).toContainText(
    /URL: GET http:\/\/127\.0\.0\.1:\d+\/history\?page=1&page_size=30&q=q+&date_from=2026-01-01/,
  );
  await expect(row.locator(".error-entry-details")).toContainText("Status: 422");
  await expect(row.locator(".error-entry-details")).toContainText(
    "q must be at most 500 characters",
  );
  const csv = await exportAs(page, "csv");
  expect(csv.name).toMatch(/^sagewell-errors-\d{4}-\d{2}-\d{2}T\d{2}-\d{2}-\d{2}\.csv$/);
  expect(csv.text.split("\n")).toHaveLength(2);
  expect(csv.text).toContain("date_from=2026-01-01");

  await page.keyboard.press("Escape");
  await expect(panel(page)).toHaveCount(0);
  await expect(badge(page)).toBeFocused();
  await expect(search).toHaveValue("q".repeat(501));
  await expect(page.locator(".history-message.error")).toContainText("API Error 422");
});
