// The whole journey by keyboard alone: no mouse event reaches the page, and the focused
// control always shows its focus.
import { readFile } from "node:fs/promises";
import { expect, test, type Locator, type Page } from "@playwright/test";
import { account, openLogin, BAKERY_BRIEF as BRIEF } from "./support";

const MOUSE_EVENTS = ["mousedown", "mouseup", "mousemove", "pointerdown", "pointerup", "wheel"];
const MAX_TABS = 250;

/** Counts every mouse and pointer event the page receives from now on. */
async function countMouseEvents(page: Page) {
  await page.addInitScript((types) => {
    const seen: string[] = [];
    Object.assign(window, { __mouseEvents: seen });
    for (const type of types) window.addEventListener(type, () => seen.push(type), true);
  }, MOUSE_EVENTS);
}

/** Whether the focused element is focus-visible and drawn with an outline or a ring. */
const focusShown = (page: Page) =>
  page.evaluate(() => {
    const element = document.activeElement;
    if (!(element instanceof HTMLElement) || element === document.body) return "nothing focused";
    // A date field's focus sits on its parts, which Chromium does not count as focus-visible.
    const dateField = element instanceof HTMLInputElement && element.type === "date";
    if (!element.matches(dateField ? ":focus-within" : ":focus-visible"))
      return `${element.outerHTML.slice(0, 80)} not focus-visible`;
    const style = getComputedStyle(element);
    const outline = style.outlineStyle !== "none" && parseFloat(style.outlineWidth) > 0;
    return outline || style.boxShadow !== "none"
      ? "shown"
      : `${element.outerHTML.slice(0, 80)} shows no focus`;
  });

/** Presses Tab (or Shift+Tab) until `target` has the focus, checking the focus at every stop. */
async function tabTo(page: Page, target: Locator, backwards = false) {
  for (let stop = 0; stop < MAX_TABS; stop += 1) {
    await page.keyboard.press(backwards ? "Shift+Tab" : "Tab");
    expect(await focusShown(page)).toBe("shown");
    if (await target.evaluate((element) => element === document.activeElement).catch(() => false))
      return;
  }
  throw new Error(`Tab never reached ${target}`);
}

test("sign in, run, read, save, open history, follow up and read the error log by keyboard", async ({
  page,
}) => {
  test.setTimeout(180_000);
  await countMouseEvents(page);
  await openLogin(page);

  // Sign in: the username field has the focus once the form shows.
  const { username, password } = account();
  await expect(page.getByPlaceholder("Enter your username")).toBeFocused();
  await page.keyboard.type(username);
  await page.keyboard.press("Tab");
  await page.keyboard.type(password);
  await page.keyboard.press("Enter");
  await expect(page.locator(".client-header")).toBeVisible();

  // Write the brief; Enter starts the run.
  const brief = page.getByLabel("Decision brief");
  await tabTo(page, brief);
  await page.keyboard.type(BRIEF);
  await page.keyboard.press("Enter");

  // The result dialog takes the focus; run details open from the keyboard.
  const dialog = page.getByRole("dialog", { name: "Analysis Complete" });
  await expect(dialog).toBeVisible({ timeout: 60_000 });
  await expect(dialog).toBeFocused();
  await tabTo(page, dialog.getByRole("button", { name: "Show run details" }));
  await page.keyboard.press("Enter");
  await expect(dialog.getByRole("button", { name: "Hide run details" })).toBeFocused();

  // A browser whose frames cannot print: the PDF fails and offers the Markdown file.
  await page.evaluate(() =>
    Object.defineProperty(HTMLIFrameElement.prototype, "contentWindow", { get: () => null }),
  );
  await tabTo(page, dialog.getByRole("button", { name: "Download PDF" }));
  await page.keyboard.press("Enter");
  const markdown = dialog.getByRole("button", { name: "Download Markdown" });
  await expect(markdown).toBeVisible();
  await tabTo(page, markdown);
  const download = page.waitForEvent("download");
  await page.keyboard.press("Enter");
  const saved = await download;
  expect(saved.suggestedFilename()).toMatch(/\.md$/);
  expect(await readFile(await saved.path(), "utf8")).toContain(BRIEF);

  // Escape leaves the dialog for the main screen, at the brief.
  await page.keyboard.press("Escape");
  await expect(dialog).toHaveCount(0);
  await expect(brief).toBeFocused();

  // History: a refused search logs an error, then an entry opens and is followed up.
  await tabTo(page, page.getByRole("button", { name: "History" }), true);
  await page.keyboard.press("Enter");
  const search = page.getByPlaceholder("Search prompts and responses...");
  await tabTo(page, search);
  await page.keyboard.type("x".repeat(501));
  await expect(page.getByRole("alert")).toContainText("q must be at most 500 characters");
  await page.keyboard.press("Control+A");
  await page.keyboard.press("Backspace");
  const rows = page.locator(".history-row");
  await expect(rows.first()).toBeVisible();
  await tabTo(page, rows.first());
  await page.keyboard.press("Enter");
  await expect(rows.first()).toHaveAttribute("aria-pressed", "true");
  await tabTo(page, page.getByRole("button", { name: "Follow up" }));
  await page.keyboard.press("Enter");
  await expect(page.locator(".client-header")).toBeVisible();
  await expect(brief).toBeFocused();
  await expect(page.getByRole("complementary", { name: "Client Context" })).toBeVisible();

  // The error log opens from its badge and closes with Escape, the focus back on the badge.
  const badge = page.locator(".error-badge");
  await tabTo(page, badge);
  await page.keyboard.press("Enter");
  const panel = page.getByRole("dialog", { name: "Error Log" });
  await expect(panel).toBeFocused();
  await expect(panel.locator(".error-row")).not.toHaveCount(0);
  await page.keyboard.press("Escape");
  await expect(panel).toHaveCount(0);
  await expect(badge).toBeFocused();

  expect(
    await page.evaluate(() => (window as unknown as { __mouseEvents: string[] }).__mouseEvents),
  ).toEqual([]);
});
