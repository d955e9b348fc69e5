import { writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import path from "node:path";
import { expect, test, type Page } from "@playwright/test";
import { NON_OPERATOR_HINT } from "../src/context/contextTexts";
import { operatorAccount, screenshotPath, signIn } from "./support";

const openContext = async (page: Page) => {
  await page.getByRole("button", { name: "Context", exact: true }).click();
  await expect(page.getByRole("complementary", { name: "Client Context" })).toBeVisible();
};

/**
 * The panel at the three window sizes: it stays inside the window, nothing sticks out of it
 * sideways, and its last control can be scrolled into view. Screenshots are kept per size.
 */
async function expectPanelFitsEverySize(page: Page, name: string) {
  const panel = page.getByRole("complementary", { name: "Client Context" });
  for (const [width, height] of [
    [1200, 800],
    [1024, 640],
    [900, 600],
  ] as const) {
    await page.setViewportSize({ width, height });
    const box = await panel.boundingBox();
    expect(box).not.toBeNull();
    expect(box!.x).toBeGreaterThanOrEqual(0);
    expect(box!.x + box!.width).toBeLessThanOrEqual(width + 0.5);
    expect(await panel.evaluate((el) => el.scrollWidth - el.clientWidth)).toBeLessThanOrEqual(0);
    await panel.evaluate((el) => el.scrollIntoView({ block: "start" }));
    await page.screenshot({ path: screenshotPath(`client-context-${name}-${width}x${height}`) });
    const last = panel.getByRole("button").last();
    await last.scrollIntoViewIfNeeded();
    await expect(last).toBeInViewport();
    await page.screenshot({
      path: screenshotPath(`client-context-${name}-${width}x${height}-end`),
    });
  }
  await page.setViewportSize({ width: 1360, height: 860 });
}

test("a client saves, uploads and deletes context entries and sees them counted", async ({
  page,
}) => {
  const sourceRequests: string[] = [];
  page.on("request", (request) => {
    if (request.url().includes("/scraped-sources")) sourceRequests.push(request.url());
  });
  await signIn(page);
  await openContext(page);
  const panel = page.getByRole("complementary", { name: "Client Context" });
  await expect(panel.getByText(NON_OPERATOR_HINT)).toBeVisible();

  await panel.getByPlaceholder("Label (e.g. Q4 Report)").fill("Board memo");
  await panel.getByPlaceholder("Paste content...").fill("Cut costs by 5% before expanding.");
  await panel.getByRole("button", { name: "Save entry" }).click();
  await expect(panel.getByText("Board memo", { exact: true })).toBeVisible();

  const file = path.join(tmpdir(), `sagewell-e2e-${Date.now()}.csv`);
  writeFileSync(file, "region,revenue\nnorth,120\n");
  await panel.locator(".data-upload-input").setInputFiles(file);
  await panel.getByRole("button", { name: "Upload", exact: true }).click();
  await expect(panel.getByText(`[file] ${path.basename(file)}`)).toBeVisible();
  await expect(panel.getByText("2 entries")).toBeVisible();
  await page.getByLabel("Pasted context").fill("Competitor opened in March.");
  await expect(page.getByText("3 context items")).toBeVisible();
  await page.screenshot({ path: screenshotPath("client-context"), fullPage: true });
  await expectPanelFitsEverySize(page, "client");

  await panel.getByRole("button", { name: "Delete" }).first().click();
  await expect(panel.getByText("1 entries")).toBeVisible();
  await expect(page.getByText("2 context items")).toBeVisible();
  expect(sourceRequests).toEqual([]);
});

test("an operator adds a search source and sees it complete", async ({ page }) => {
  await signIn(page, operatorAccount());
  await openContext(page);
  const panel = page.getByRole("complementary", { name: "Client Context" });
  const modes = panel.getByRole("group", { name: "Web source mode" });
  await modes.getByRole("button", { name: "Search" }).click();
  await panel.getByPlaceholder("Search query...").fill("pricing power");
  await panel.locator(".source-add").getByRole("button", { name: "Search" }).click();
  const row = panel.locator(".source-row", { hasText: "pricing power" });
  await expect(row.locator(".source-status-badge")).toHaveText("completed");
  await expect(row.getByText("search", { exact: true })).toBeVisible();
  await expect(row.getByRole("button", { name: "Scrape" })).toHaveCount(0);

  // An address on this machine is refused, never fetched.
  await modes.getByRole("button", { name: "URL" }).click();
  const local = "http://127.0.0.1:9/internal/admin/a-rather-long-path-of-an-internal-report-page";
  await panel.getByRole("textbox", { name: "Web source" }).fill(local);
  // The source is added pending; the panel scrapes it at once, so the row may read "failed"
  // before a check of the row could see "pending": the server's answer to the add shows it.
  const added = page.waitForResponse(
    (response) =>
      response.request().method() === "POST" &&
      new URL(response.url()).pathname === "/scraped-sources",
  );
  await panel.getByRole("button", { name: "Add URL" }).click();
  expect(((await (await added).json()) as { status?: unknown }).status).toBe("pending");
  const localRow = panel.locator(".source-row", { hasText: "127.0.0.1" });
  await expect(localRow.locator(".source-status-badge")).toHaveText("failed");
  await expect(localRow.locator(".source-status-badge")).toHaveAttribute("title", /^refused: /);
  // Scraping it again by hand is refused the same way.
  const rescraped = page.waitForResponse((response) => response.url().endsWith("/scrape"));
  await localRow.getByRole("button", { name: "Scrape" }).click();
  expect(((await (await rescraped).json()) as { status?: unknown }).status).toBe("failed");
  await expect(localRow.locator(".source-status-badge")).toHaveText("failed");
  await expect(localRow.locator(".source-status-badge")).toHaveAttribute("title", /^refused: /);
  await expectPanelFitsEverySize(page, "operator");
});

test("the current-events panel shows, and disappears when the feed fails", async ({ page }) => {
  await signIn(page);
  const panel = page.locator(".current-events");
  await expect(panel.getByText("Sagewell on current events")).toBeVisible();
  await expect(panel.locator(".current-events-item")).toHaveCount(5);
  await expect(panel.getByText(/^Cited: /).first()).toBeVisible();

  await page.route("**/current-events/commentaries*", (route) =>
    route.fulfill({ status: 503, body: "down" }),
  );
  await page.getByRole("button", { name: "History" }).click();
  await page.getByRole("button", { name: "Back", exact: true }).click();
  await expect(page.locator(".client-header")).toBeVisible();
  await expect(page.locator(".current-events")).toHaveCount(0);
  await expect(page.locator(".error-badge")).toHaveCount(0);
});

test("a Deep high-effort run sends the mapped request", async ({ page }) => {
  await signIn(page);
  await page
    .getByRole("group", { name: "Analysis mode" })
    .getByRole("button", { name: "Deep" })
    .click();
  await page
    .getByRole("group", { name: "Effort level" })
    .getByRole("button", { name: "High" })
    .click();
  await page.getByRole("button", { name: "System details & advanced controls" }).click();
  await expect(page.getByText("70/100")).toBeVisible();
  await expect(page.getByText("60%")).toBeVisible();
  await page.screenshot({ path: screenshotPath("run-setup-advanced"), fullPage: true });
  await page
    .getByLabel("Decision brief")
    .fill("Should we raise our subscription price by 8% in March?");
  await openContext(page);
  await page.getByLabel("Pasted context").fill("Churn is 2% a month.");

  const streamed = page.waitForResponse((r) => r.url().endsWith("/analysis/run/stream"));
  await page.getByLabel("Decision brief").press("Enter");
  const body = await (await streamed).text();
  const complete = body
    .split("\n\n")
    .map((frame) => frame.trim())
    .filter((frame) => frame.startsWith("data: "))
    .map(
      (frame) =>
        JSON.parse(frame.slice(6)) as { type: string; output?: { request_parameters?: unknown } },
    )
    .find((event) => event.type === "complete");
  // What the server understood, as it records it.
  expect(complete?.output?.request_parameters).toMatchObject({
    analysis_mode: "full",
    effort_level: "high",
    sufficiency_value: 3,
    feasibility_threshold: 70,
    category_relevance_threshold: 0.6,
    max_veto_restarts: 1,
    practicality_relevance_threshold: 0.45,
    max_practicality_units: 12,
    enabled_theory_agent_ids: [],
    use_case_profile: null,
    decision_type: null,
  });
  const parameters = complete?.output?.request_parameters as Record<string, unknown>;
  expect(typeof parameters.theory_network_density).toBe("number");
  expect(parameters.context_document_count).toBeGreaterThanOrEqual(1);
});
