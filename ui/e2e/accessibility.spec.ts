// axe scans in Chromium of every screen and state a user meets: no finding of any impact.
import { expect, test, type Page } from "@playwright/test";
import type { ReferenceServer } from "../src/testing/referenceServer";
import { axeViolations, seriousViolations } from "./axe";
import { galleryRun, openGallery } from "./galleryPage";
import {
  openLogin,
  pointAtServer,
  screenshotPath,
  signIn,
  startPacedServer,
  BAKERY_BRIEF as BRIEF,
} from "./support";

const scan = async (page: Page) => expect(await axeViolations(page)).toEqual([]);

test("the login screen with its server settings", async ({ page }) => {
  await openLogin(page);
  await page.getByRole("button", { name: "Configure" }).click();
  await page.getByRole("button", { name: "Check updates" }).click();
  await expect(page.getByRole("status").filter({ hasText: "Updates are off" })).toBeVisible();
  await scan(page);
  for (const [width, height] of [
    [1200, 800],
    [1024, 640],
    [900, 600],
  ]) {
    await page.setViewportSize({ width, height });
    await page.screenshot({ path: screenshotPath(`login-update-line-${width}x${height}`) });
  }
});

test("the main screen with the context panel open", async ({ page }) => {
  await signIn(page);
  await expect(page.locator(".current-events-item").first()).toBeVisible();
  await page.getByRole("button", { name: "Context" }).click();
  await expect(page.getByRole("complementary", { name: "Client Context" })).toBeVisible();
  await scan(page);
});

test("the report views have no serious or critical findings", async ({ page }) => {
  await openGallery(page, await galleryRun());
  await page.locator(".response-visual-raw summary").first().click();
  await page.locator("#gallery-specs").scrollIntoViewIfNeeded();
  await expect(page.locator(".viz-svg").first()).toBeVisible();
  // A fixture page of every report view, not a screen: its heading levels are the views'.
  expect(await seriousViolations(page)).toEqual([]);
});

test.describe("a run", () => {
  // Paced like a real analysis, so the scene can be scanned while each network works.
  let server: ReferenceServer;
  test.beforeAll(async () => {
    server = await startPacedServer("acme-axe");
  });
  test.afterAll(async () => {
    await server?.stop();
  });

  test("the analysis scene mid-run and at done, and the result dialog", async ({ page }) => {
    test.setTimeout(180_000);
    await pointAtServer(page, server.url);
    await signIn(page);
    await page.getByLabel("Decision brief").fill(BRIEF);
    await page.getByRole("button", { name: "Start analysis" }).click();
    await expect(page.locator(".theory-unit-tile").first()).toBeVisible({ timeout: 30_000 });
    await expect(page.getByRole("region", { name: "Theory Network" })).toBeVisible();
    await expect(page.getByRole("region", { name: "Connectivity Agent" })).toBeVisible();
    await expect(page.getByRole("region", { name: "Practicality Network" })).toBeVisible();
    await scan(page);

    await expect(
      page.locator('[data-testid="practicality-cell"].status-complete').first(),
    ).toBeVisible({
      timeout: 120_000,
    });
    await scan(page);

    const dialog = page.getByRole("dialog", { name: "Analysis Complete" });
    await expect(dialog).toBeVisible({ timeout: 120_000 });
    await expect(page.getByRole("heading", { name: "Report" })).toBeAttached();
    await scan(page);
    await dialog.getByRole("button", { name: "Show run details" }).click();
    await scan(page);

    await dialog.getByRole("button", { name: "Close" }).click();
    await expect(dialog).toHaveCount(0);
  });
});

test("History with entries", async ({ page }) => {
  test.setTimeout(120_000);
  await signIn(page);
  // One finished run, so the list and the reader have something to show.
  await page.getByLabel("Decision brief").fill(BRIEF);
  await page.getByRole("button", { name: "Start analysis" }).click();
  await page
    .getByRole("dialog", { name: "Analysis Complete" })
    .getByRole("button", { name: "New Analysis" })
    .click({
      timeout: 60_000,
    });
  await page.getByRole("button", { name: "History" }).click();
  await expect(page.locator(".history-row").first()).toBeVisible();
  await expect(page.locator(".history-reader .response-dashboard")).toBeVisible();
  await scan(page);
});

test("the error log panel with entries", async ({ page }) => {
  await signIn(page);
  await page.getByRole("button", { name: "History" }).click();
  // A refused search is logged as an error.
  await page.getByPlaceholder("Search prompts and responses...").fill("x".repeat(501));
  await page.locator(".error-badge").click();
  const panel = page.getByRole("dialog", { name: "Error Log" });
  await expect(panel.locator(".error-row")).not.toHaveCount(0);
  await panel.locator(".error-row").first().click();
  await scan(page);
});

/**
 * The desktop shell's bridge as far as the update flow asks it: an installable copy of
 * 0.1.86 and a manifest offering 0.2.0.
 */
async function offerUpdate(page: Page) {
  await page.addInitScript(() => {
    const answers: Record<string, unknown> = {
      app_install_info: {
        runningVersion: "0.1.86",
        executablePath: "/opt/sagewell/sagewell-client",
        bundlePath: "/opt/sagewell",
        bundleVersion: "0.1.86",
        installableBundle: true,
        bundleVersionMatchesRunning: true,
        detail: null,
      },
      "app:version": "0.1.86",
      "updater:check": {
        rid: 1,
        currentVersion: "0.1.86",
        version: "0.2.0",
        date: null,
        body: null,
        rawJson: { version: "0.2.0" },
      },
    };
    Object.assign(window, {
      __SAGEWELL_SHELL__: {
        invoke: (command: string) =>
          command in answers ? Promise.resolve(answers[command]) : Promise.reject("not here"),
        transformCallback: () => 0,
        unregisterCallback: () => undefined,
      },
    });
  });
}

test("the update banner", async ({ page }) => {
  await offerUpdate(page);
  await signIn(page);
  const banner = page.getByTestId("UpdateBanner");
  await expect(banner).toContainText("Sagewell Client v0.2.0 is available");
  await scan(page);
});

test("printing leaves out the explanation bar, the error badge and the update banner", async ({
  page,
}) => {
  await offerUpdate(page);
  await signIn(page);
  await expect(page.getByTestId("UpdateBanner")).toBeVisible();
  await page.getByRole("button", { name: "History" }).click();
  await page.getByPlaceholder("Search prompts and responses...").fill("x".repeat(501));
  await expect(page.locator(".error-badge")).toBeVisible();
  await page.emulateMedia({ media: "print" });
  await expect(page.locator(".error-badge")).toBeHidden();
  await expect(page.locator(".explanation-bar")).toBeHidden();
  await expect(page.getByTestId("UpdateBanner")).toBeHidden();
});
