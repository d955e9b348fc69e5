import { expect, test, type Page } from "@playwright/test";
import { startReferenceServer, type ReferenceServer } from "../src/testing/referenceServer";
// The stored server address override the interface reads at start-up.
const API_URL_STORAGE_KEY = "sagewell_api_url";
import { account, screenshotPath, signIn } from "./support";

// A Deep run against a reference server that paces its events like a real analysis, so
// each phase of the scene stays on screen long enough to be seen and photographed.
const BRIEF =
  "Should we open a second bakery in the neighbouring town next spring? We have 180000 EUR saved and the lease is 2400 EUR a month.";

let server: ReferenceServer;

test.beforeAll(async () => {
  const { username, password } = account();
  server = await startReferenceServer({
    accounts: [{ username, password, role: "client", clientId: "acme-scene" }],
    extraArgs: ["--pacing", "realistic"],
  });
});

test.afterAll(async () => {
  await server?.stop();
});

async function useRealisticServer(page: Page) {
  await page.addInitScript(([key, url]) => window.localStorage.setItem(key, url), [
    API_URL_STORAGE_KEY,
    server.url,
  ] as const);
}

test("a Deep run shows every phase of the scene and reaches done", async ({ page }) => {
  test.setTimeout(240_000);
  await useRealisticServer(page);
  await signIn(page);
  await page.getByRole("group", { name: "Analysis mode" }).getByText("Deep").click();
  await page.getByLabel("Decision brief").fill(BRIEF);
  await page.getByRole("button", { name: "Start analysis" }).click();

  const theory = page
    .getByRole("region", { name: "Theory Network" })
    .or(page.locator(".theory-stage"));
  await expect(page.locator(".analysis-grid")).toHaveClass(/theory-dominant/, { timeout: 30_000 });
  const tiles = page.locator(".theory-unit-tile");
  await expect(tiles.first()).toBeVisible();
  await expect(
    page
      .locator(
        ".theory-unit-tile .theory-thinking-stream .rich-text, .theory-unit-tile .theory-thinking-stream p:not(.theory-thinking-empty)",
      )
      .first(),
  ).toBeVisible({ timeout: 30_000 });
  await expect(page.locator(".theory-pill:not(.theory-pill-framework)").first()).toBeVisible({
    timeout: 30_000,
  });
  await page.screenshot({ path: screenshotPath("scene-theory"), fullPage: true });
  await expect(page.locator(".theory-viz-slot").first()).toBeVisible({ timeout: 60_000 });
  await page.screenshot({ path: screenshotPath("scene-simulation"), fullPage: true });
  await expect(theory.first()).toBeVisible();

  await expect(page.locator(".analysis-grid")).toHaveClass(/connectivity-dominant/, {
    timeout: 90_000,
  });
  await expect(page.locator(".connectivity-synthesis").first()).toBeVisible({ timeout: 60_000 });
  const unitCount = await page.locator(".connectivity-source").count();
  expect(unitCount).toBeGreaterThan(0);
  await expect(page.getByTestId("connectivity-line")).toHaveCount(unitCount);
  await page.screenshot({ path: screenshotPath("scene-compression"), fullPage: true });

  await expect(page.locator(".practicality-stage")).toHaveClass(/is-active/, { timeout: 90_000 });
  const scored = page.locator('[data-testid="practicality-cell"].status-complete');
  await expect(scored.first()).toBeVisible({ timeout: 60_000 });
  await expect(scored.first().locator(".practicality-score")).toHaveText(/^\d{2,3}$/);
  await expect(scored.first().locator(".practicality-verdict")).toHaveText(/pass|conditional|fail/);
  await page.screenshot({ path: screenshotPath("scene-gate"), fullPage: true });
  // Each selected gate receives its votes: no gate stays idle beside a twin created by the votes.
  const names = await page.locator(".practicality-cell-name").allTextContents();
  expect(new Set(names).size).toBe(names.length);
  for (const [width, height] of [
    [1200, 800],
    [1024, 640],
    [900, 600],
  ]) {
    await page.setViewportSize({ width, height });
    await page.screenshot({ path: screenshotPath(`scene-gate-${width}x${height}`) });
  }
  await page.setViewportSize({ width: 1360, height: 860 });

  const veto = page.locator(".veto-overlay");
  const done = page.locator(".analysis-scene-step.is-active", { hasText: "Report" });
  await expect(veto.or(done).first()).toBeVisible({ timeout: 120_000 });
  if (await veto.isVisible()) {
    await page.screenshot({ path: screenshotPath("scene-veto"), fullPage: true });
    await expect(page.locator(".run-badge")).toHaveText(/RUN \d+/);
  }
  await expect(done).toBeVisible({ timeout: 180_000 });
  await page.screenshot({ path: screenshotPath("scene-done"), fullPage: true });
});
