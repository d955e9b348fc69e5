import { expect, test } from "@playwright/test";
import { startReferenceServer, type ReferenceServer } from "../src/testing/referenceServer";
import { account, screenshotPath, signIn, BAKERY_BRIEF as BRIEF, pointAtServer } from "./support";

// A Deep run against a reference server that paces its events like a real analysis, so
// each phase of the scene stays on screen long enough to be seen and photographed. The
// server is told to reach every case the scene has to show: a simulation without a
// visualization, nine gates, a vetoed first pass and a repaired claim in the second.
let server: ReferenceServer;

test.beforeAll(async () => {
  const { username, password } = account();
  server = await startReferenceServer({
    accounts: [{ username, password, role: "client", clientId: "acme-scene" }],
    extraArgs: ["--pacing", "realistic", "--force", "veto,repair,plain-simulation,nine-gates"],
  });
});

test.afterAll(async () => {
  await server?.stop();
});

test("a Deep run shows every phase of the scene and reaches done", async ({ page }) => {
  test.setTimeout(600_000);
  await pointAtServer(page, server.url);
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
  // One simulation draws its paths or distribution; another came without a visualization.
  const slots = page.locator(".theory-viz-slot");
  await expect(slots.locator(".simulation-spectacle svg[role=img]").first()).toBeVisible({
    timeout: 60_000,
  });
  await expect(slots.getByText("viz pending").first()).toBeVisible({ timeout: 60_000 });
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
  await expect(scored.first().locator(".practicality-viz-slot svg")).toBeVisible();
  // Nine gates: eight in the grid, the ninth behind the disclosure.
  await expect(page.getByText("Show 1 additional validation gates")).toBeVisible();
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
  await expect(veto).toBeVisible({ timeout: 240_000 });
  await expect(veto).toContainText("RESTART");
  await page.screenshot({ path: screenshotPath("scene-veto"), fullPage: true });
  await expect(page.locator(".run-badge")).toHaveText("RUN 2");
  await expect(veto).toBeHidden({ timeout: 10_000 });
  await expect(page.locator(".analysis-grid")).toHaveClass(/theory-dominant/, { timeout: 30_000 });

  // Each revision shows the repair pass until the gates vote on it again.
  await expect(page.getByRole("heading", { name: "Repair pass" })).toBeVisible({
    timeout: 240_000,
  });
  await page.screenshot({ path: screenshotPath("scene-repair"), fullPage: true });

  const done = page.locator(".analysis-scene-step.is-active", { hasText: "Report" });
  await expect(done).toBeVisible({ timeout: 240_000 });
  await expect(page.locator(".run-badge")).toHaveText("RUN 2");
  await page.screenshot({ path: screenshotPath("scene-done"), fullPage: true });
});
