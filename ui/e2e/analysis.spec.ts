import { expect, test } from "@playwright/test";
import { startReferenceServer } from "../src/testing/referenceServer";
import {
  explanationBar,
  fillCredentials,
  openLogin,
  screenshotPath,
  signIn,
  BAKERY_BRIEF as BRIEF,
} from "./support";

test("the network panels switch their mode tokens", async ({ page }) => {
  await signIn(page);
  await page.screenshot({ path: screenshotPath("main"), fullPage: true });
  await page.getByLabel("Decision brief").fill(BRIEF);
  await page.getByRole("button", { name: "Start analysis" }).click();
  await expect(page.locator(".app-analysis")).toBeVisible();
  await page.screenshot({ path: screenshotPath("analysis"), fullPage: true });
  const modes = await page.evaluate(() =>
    ["theory", "connectivity", "practicality"].map((network) => {
      const panel = document.querySelector(`[data-network="${network}"]`)!;
      const style = getComputedStyle(panel);
      return [
        network,
        style.getPropertyValue("--mode-radius-sm").trim(),
        style.getPropertyValue("--mode-radius-md").trim(),
        style.getPropertyValue("--mode-radius-lg").trim(),
        style.getPropertyValue("--mode-radius-pill").trim(),
        style.borderTopLeftRadius,
      ];
    }),
  );
  expect(modes).toEqual([
    ["theory", "4px", "10px", "18px", "999px", "10px"],
    ["connectivity", "3px", "7px", "12px", "999px", "7px"],
    ["practicality", "0", "0", "1px", "1px", "0px"],
  ]);
  const outside = await page.evaluate(() =>
    getComputedStyle(document.body).getPropertyValue("--mode-radius-sm").trim(),
  );
  expect(outside).toBe("");
});

test("with the server stopped a start sends nothing and the pill reads Offline", async ({
  page,
}) => {
  const account = { username: "morgan", password: "e2e-stopped-pass", role: "client" as const };
  const server = await startReferenceServer({ accounts: [account] });
  try {
    await openLogin(page);
    await page.getByRole("button", { name: "Configure" }).click();
    await page.getByLabel("Server URL").fill(server.url);
    await fillCredentials(page, account.username, account.password);
    await page.getByRole("button", { name: "Enter" }).click();
    await expect(page.locator(".status-pill")).toHaveText("Online");
    await page.getByLabel("Decision brief").fill(BRIEF);

    await server.stop();
    let streamRequests = 0;
    page.on("request", (request) => {
      if (request.url().includes("/analysis/run/stream")) streamRequests += 1;
    });
    await page.getByRole("button", { name: "Start analysis" }).click();
    const unreachable =
      "Cannot start analysis because the Sagewell server is unreachable. No token budget was spent. Check the server URL and try again once the connection is restored.";
    await expect(page.locator(".error-view")).toContainText(unreachable);
    await expect(explanationBar(page)).toHaveText(`Analysis error: ${unreachable}`);
    await page.screenshot({ path: screenshotPath("analysis-unreachable"), fullPage: true });
    await page.getByRole("button", { name: "Return to Input" }).click();
    await expect(page.locator(".status-pill")).toHaveText("Offline");
    expect(streamRequests).toBe(0);
  } finally {
    await server.stop();
  }
});
