import { expect, test, type Page } from "@playwright/test";
import { signIn, BAKERY_BRIEF as BRIEF } from "./support";

// After "New Analysis" and after "Follow up" the main screen opens at the brief, focused,
// even where the current-events cards above it fill the first screen.
test.use({ viewport: { width: 1200, height: 800 } });

async function expectBriefReady(page: Page) {
  const brief = page.getByLabel("Decision brief");
  await expect(brief).toBeFocused();
  await expect(brief).toBeInViewport({ ratio: 0.9 });
}

test("New Analysis and Follow up open the main screen at the focused brief", async ({ page }) => {
  test.setTimeout(120_000);
  await signIn(page);
  await expect(page.locator(".current-events-item").first()).toBeVisible();
  await page.getByLabel("Decision brief").fill(BRIEF);
  await page.getByRole("button", { name: "Start analysis" }).click();
  const dialog = page.getByRole("dialog", { name: "Analysis Complete" });
  await expect(dialog).toBeVisible({ timeout: 60_000 });
  await dialog.getByRole("button", { name: "New Analysis" }).click();
  await expect(page.locator(".client-header")).toBeVisible();
  await expectBriefReady(page);

  await page.mouse.wheel(0, -2000);
  await page.getByRole("button", { name: "History" }).click();
  const followUp = page.getByRole("button", { name: "Follow up" });
  await expect(followUp).toBeVisible({ timeout: 20_000 });
  await followUp.click();
  await expect(page.locator(".client-header")).toBeVisible();
  await expectBriefReady(page);
});
