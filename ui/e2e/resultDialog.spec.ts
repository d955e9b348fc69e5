import { execFileSync } from "node:child_process";
import { readFileSync } from "node:fs";
import { pathToFileURL } from "node:url";
import { expect, test, type Page } from "@playwright/test";
import { normalizeAnalysisResult } from "../src/analysis/result";
import { PRINT_FRAME_TITLE, PRINT_UNAVAILABLE } from "../src/report/export/exportDashboard";
import { reportFileSlug, reportTitle } from "../src/report/export/exportTitle";
import { composeResponseText, exportFileName, markdownDocument } from "../src/result/responseText";
import { finalRecordOf, screenshotPath, serverUrl, signIn, BAKERY_BRIEF as BRIEF } from "./support";

const dialog = (page: Page) => page.getByRole("dialog", { name: "Analysis Complete" });
const button = (page: Page, name: string) => page.getByRole("button", { name, exact: true });

/**
 * Starts a Quick run of the brief and waits for the result dialog. The page
 * notes when each piece of a response body was read (the run's last event is
 * in the last piece) and when the dialog appeared.
 */
async function runToDialog(page: Page) {
  await page.addInitScript(() => {
    const marks = { chunks: [] as number[], dialogAt: 0 };
    Object.assign(window, { __resultMarks: marks });
    const read = ReadableStreamDefaultReader.prototype.read;
    ReadableStreamDefaultReader.prototype.read = function (this: ReadableStreamDefaultReader) {
      return read.call(this).then((result) => {
        if (!result.done) marks.chunks.push(performance.now());
        return result;
      });
    } as typeof read;
    new MutationObserver(() => {
      if (!marks.dialogAt && document.querySelector(".output-modal")) {
        marks.dialogAt = performance.now();
      }
    }).observe(document, { subtree: true, childList: true });
  });
  await signIn(page);
  await page.getByLabel("Decision brief").fill(BRIEF);
  const record = finalRecordOf(page);
  await button(page, "Start analysis").click();
  await expect(dialog(page)).toBeVisible({ timeout: 30_000 });
  return normalizeAnalysisResult(await record);
}

test("a finished run opens the result dialog a second after it ends; Escape closes it", async ({
  page,
}) => {
  await runToDialog(page);
  const marks = await page.evaluate(
    () =>
      (window as unknown as { __resultMarks: { chunks: number[]; dialogAt: number } })
        .__resultMarks,
  );
  // The run ends with the "complete" event, read in the stream's last piece.
  const endedAt = marks.chunks.filter((at) => at <= marks.dialogAt).at(-1) ?? 0;
  const delay = marks.dialogAt - endedAt;
  expect(delay).toBeGreaterThanOrEqual(990);
  expect(delay).toBeLessThan(2500);
  await expect(page.locator(".app-analysis")).toBeVisible();
  await expect(dialog(page).locator(".response-dashboard")).toBeVisible();

  await page.keyboard.press("Escape");
  await expect(dialog(page)).toHaveCount(0);
  await expect(page.locator(".client-header")).toBeVisible();
  await expect(page.getByLabel("Decision brief")).toHaveValue(BRIEF);
});

test("Download PDF prints a copy of the dashboard through a frame that is removed afterwards", async ({
  page,
}) => {
  await runToDialog(page);
  await button(page, "Download PDF").click();
  const frame = page.locator(`iframe[title="${PRINT_FRAME_TITLE}"]`);
  await expect(frame).toHaveCount(1);
  const copy = page.frameLocator(`iframe[title="${PRINT_FRAME_TITLE}"]`);
  await expect(copy.locator('[data-pdf-export="true"]')).toHaveCount(1);
  expect(
    await frame.evaluate((element) => (element as HTMLIFrameElement).contentDocument?.title),
  ).toBe(reportTitle(BRIEF).trim());
  await expect(frame).toHaveCount(0, { timeout: 8_000 });
  await expect(page.locator(".output-pdf-error")).toHaveCount(0);
  await expect(button(page, "Download PDF")).toBeEnabled();
});

test("the Markdown and HTML fallbacks save the run; the HTML stands alone", async ({
  page,
  browser,
}, testInfo) => {
  const result = await runToDialog(page);
  for (const [width, height] of [
    [1200, 800],
    [1024, 640],
    [900, 600],
  ]) {
    await page.setViewportSize({ width, height });
    await page.screenshot({ path: screenshotPath(`result-dialog-${width}x${height}`) });
  }

  // A browser whose frames cannot print: the failure offers the fallbacks.
  await page.evaluate(() =>
    Object.defineProperty(HTMLIFrameElement.prototype, "contentWindow", { get: () => null }),
  );
  await button(page, "Download PDF").click();
  await expect(page.locator(".output-pdf-error")).toContainText(PRINT_UNAVAILABLE);
  await expect(page.locator(".output-pdf-error")).toContainText(
    "You can retry or use the HTML/Markdown fallback below.",
  );

  const markdownDownload = page.waitForEvent("download");
  await button(page, "Download Markdown").click();
  const markdown = await markdownDownload;
  expect(markdown.suggestedFilename()).toBe(exportFileName(BRIEF, "md"));
  const markdownText = readFileSync(await markdown.path(), "utf8");
  expect(markdownText).toBe(markdownDocument(BRIEF, BRIEF, composeResponseText(result)));
  expect(markdownText).toContain(`### ${result.recommendations[0]?.title ?? ""}`);

  const htmlDownload = page.waitForEvent("download");
  await button(page, "Download HTML").click();
  const html = await htmlDownload;
  expect(html.suggestedFilename()).toBe(`${reportFileSlug(reportTitle(BRIEF))}.html`);
  // Saved under its own name, so the file opens as a web page.
  const htmlPath = testInfo.outputPath(html.suggestedFilename());
  await html.saveAs(htmlPath);
  const htmlText = readFileSync(htmlPath, "utf8");
  expect(htmlText.startsWith('<!doctype html>\n<html lang="en">')).toBe(true);
  expect(htmlText).toContain(`<title>${reportTitle(BRIEF)}</title>`);
  await expect(page.locator(".output-pdf-error")).toContainText(PRINT_UNAVAILABLE);

  // The file on its own, in a fresh context: drawn from itself alone.
  const onScreen = await dialog(page).locator(".dashboard-rec-title").allTextContents();
  const standalone = await (await browser.newContext()).newPage();
  const requests: string[] = [];
  standalone.on("request", (request) => requests.push(request.url()));
  const fileUrl = pathToFileURL(htmlPath).href;
  await standalone.goto(fileUrl);
  await standalone.waitForLoadState("networkidle");
  expect(requests.filter((url) => url !== fileUrl && !url.startsWith("data:"))).toEqual([]);
  expect(requests.some((url) => url.startsWith(serverUrl()))).toBe(false);

  const disclosures = standalone.locator("details");
  expect(await disclosures.count()).toBeGreaterThan(0);
  expect(
    await disclosures.evaluateAll((all) => all.every((d) => (d as HTMLDetailsElement).open)),
  ).toBe(true);
  await expect(standalone.locator('[data-pdf-export="true"]')).toBeVisible();
  expect(onScreen.length).toBeGreaterThan(0);
  await expect(standalone.locator(".dashboard-rec-title")).toHaveText(onScreen);
  // Styled by its own copy of the rules: the panels keep their borders.
  await expect(standalone.locator(".response-panel").first()).not.toHaveCSS(
    "border-top-width",
    "0px",
  );
  await standalone.setViewportSize({ width: 1024, height: 640 });
  await standalone.screenshot({ path: screenshotPath("result-export-standalone"), fullPage: true });

  // On paper, cards, charts and table rows avoid page breaks, and sit in block flow all the
  // way up: WebKit, which prints the desktop window's PDF, keeps a box whole only there,
  // not between the items of a grid or flex box.
  await standalone.emulateMedia({ media: "print" });
  const unkept = await standalone.evaluate(() => {
    const root = document.querySelector('[data-pdf-export="true"]')!;
    const kept = root.querySelectorAll(
      ".response-panel, .dashboard-rec-card, .response-visual-card, .response-visual-figure, " +
        ".scenario-card, .supporting-detail-section, .response-chart, .response-cost-chart, tr",
    );
    const name = (element: Element) => `${element.tagName.toLowerCase()}.${element.classList}`;
    const problems: string[] = [];
    for (const element of kept) {
      if (getComputedStyle(element).breakInside !== "avoid")
        problems.push(`${name(element)} may split`);
      for (let up = element.parentElement; up && up !== root.parentElement; up = up.parentElement) {
        if (/grid|flex/.test(getComputedStyle(up).display)) {
          problems.push(`${name(element)} inside the ${getComputedStyle(up).display} ${name(up)}`);
          break;
        }
      }
    }
    return [...new Set(problems)];
  });
  expect(unkept).toEqual([]);
  // Chromium's own PDF of the file: letter pages, text that can be selected, vector charts.
  const pdfPath = testInfo.outputPath("report.pdf");
  await standalone.pdf({ path: pdfPath, format: "Letter", preferCSSPageSize: true });
  const pdfText = execFileSync("pdftotext", ["-enc", "UTF-8", pdfPath, "-"], { encoding: "utf8" });
  expect(pdfText.replace(/\s+/g, " ")).toContain(onScreen[0].replace(/\s+/g, " ").trim());
  const images = execFileSync("pdfimages", ["-list", pdfPath], { encoding: "utf8" });
  expect(images.trim().split("\n").slice(2)).toEqual([]);
  expect(await standalone.locator("svg.response-chart").count()).toBeGreaterThan(0);
  // The dashboard in the dialog keeps its own state.
  expect(await dialog(page).locator("details.response-panel:not([open])").count()).toBeGreaterThan(
    0,
  );
});
