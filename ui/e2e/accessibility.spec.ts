import AxeBuilder from "@axe-core/playwright";
import { expect, test, type Page } from "@playwright/test";
import { galleryRun, openGallery } from "./galleryPage";
import { openLogin, signIn } from "./support";

async function seriousViolations(page: Page) {
  const results = await new AxeBuilder({ page }).analyze();
  return results.violations
    .filter((violation) => violation.impact === "serious" || violation.impact === "critical")
    .map((violation) => ({
      id: violation.id,
      impact: violation.impact,
      targets: violation.nodes.map((node) => node.target.join(" ")),
    }));
}

test("the login screen has no serious or critical accessibility violations", async ({ page }) => {
  await openLogin(page);
  await page.getByRole("button", { name: "Configure" }).click();
  expect(await seriousViolations(page)).toEqual([]);
});

test("the main screen has no serious or critical accessibility violations", async ({ page }) => {
  await signIn(page);
  await page.getByRole("button", { name: "Context" }).click();
  expect(await seriousViolations(page)).toEqual([]);
});

test("the report views have no serious or critical accessibility violations", async ({ page }) => {
  await openGallery(page, await galleryRun());
  await page.locator(".response-visual-raw summary").first().click();
  await page.locator("#gallery-specs").scrollIntoViewIfNeeded();
  await expect(page.locator(".viz-svg").first()).toBeVisible();
  expect(await seriousViolations(page)).toEqual([]);
});
