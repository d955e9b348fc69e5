import { expect, test } from "@playwright/test";
import { terminationLabel } from "../src/analysis/result";
import { outcomeSummary } from "../src/analysis/practicality/validation";
import { TRANSFER_HOLD_MS } from "../src/analysis/runEvents";
import {
  explanationBar,
  finalRecordOf,
  screenshotPath,
  signIn,
  slowNextRun,
  BAKERY_BRIEF as BRIEF,
} from "./support";

test("a Quick analysis runs to done and the bar shows its termination and outcome", async ({
  page,
}) => {
  await signIn(page);
  const start = page.getByRole("button", { name: "Start analysis" });
  await expect(start).toBeDisabled();
  await page.getByLabel("Decision brief").fill(BRIEF);
  await expect(page.locator(".readiness-chip")).toHaveText("Ready");

  const record = finalRecordOf(page);
  await start.click();
  await expect(page.locator(".app-analysis")).toBeVisible();
  await page.screenshot({ path: screenshotPath("analysis-running"), fullPage: true });

  const output = await record;
  const expected = `${terminationLabel(String(output.termination_reason ?? ""))}. ${outcomeSummary({
    recommendations: (output.recommendations as []) ?? [],
    vetoed_solutions: (output.vetoed_solutions as []) ?? [],
  })}.`;
  await expect(explanationBar(page)).toHaveText(expected);
  await expect(page.getByRole("dialog")).toBeVisible();
  await page.screenshot({ path: screenshotPath("analysis-done"), fullPage: true });
  // The hand-over timer armed by "practicality_start" fires after this fast run ended.
  await page.waitForTimeout(TRANSFER_HOLD_MS + 500);
  await expect(explanationBar(page)).toHaveText(expected);

  await page.keyboard.press("Escape");
  await expect(page.locator(".client-header")).toBeVisible();
  await expect(page.getByLabel("Decision brief")).toHaveValue(BRIEF);
});

test("Cancel abandons a run and returns to the brief", async ({ page }) => {
  await signIn(page);
  // A fast run may end before the click lands; this one takes seconds.
  await slowNextRun(100);
  await page.getByLabel("Decision brief").fill(BRIEF);
  await page.getByRole("button", { name: "Start analysis" }).click();
  await expect(page.locator(".app-analysis")).toBeVisible();
  await page.getByRole("button", { name: "Cancel" }).click();
  await expect(page.locator(".client-header")).toBeVisible();
  await expect(explanationBar(page)).toHaveText(
    "Quick run, medium effort. Write the decision brief, add context if needed, then start.",
  );
  // A late result of the abandoned run must not open anything.
  await page.waitForTimeout(2500);
  await expect(page.getByRole("dialog")).toHaveCount(0);
  await expect(page.locator(".client-header")).toBeVisible();
});
