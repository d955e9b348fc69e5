// The history screen's pages and dates against its own reference server: deleting the only
// entry of the last page goes to the last page that is left, and From and To select the
// user's local days, also where the local date is not the date in UTC.
import { expect, test, type Page } from "@playwright/test";
import type { AnalysisRequestFields } from "../src/analysis/request";
import { referenceToken, runReferenceAnalyses } from "../src/testing/referenceAnalysis";
import { startReferenceServer, type ReferenceServer } from "../src/testing/referenceServer";
import { openSignedIn } from "./support";

const INES = { username: "ines", password: "thirty-one entries", role: "client" } as const;
const RUNS: AnalysisRequestFields[] = Array.from({ length: 31 }, (_, n) => ({
  problem_statement: `Pricing plan ${n + 1}: should we raise the price of our support plan by ${n + 2}%?`,
  analysis_mode: "simple",
}));

let server: ReferenceServer;
let token = "";

test.beforeAll(async () => {
  test.setTimeout(240_000);
  server = await startReferenceServer({ accounts: [INES] });
  await runReferenceAnalyses(server.url, INES, RUNS);
  token = await referenceToken(server.url, INES);
});
test.afterAll(() => server?.stop());

async function openHistory(page: Page) {
  await openSignedIn(page, server.url, token);
  await page.getByRole("button", { name: "History" }).click();
  await expect(page.locator(".history-row.active")).toHaveCount(1);
}

const panel = (page: Page) => page.getByRole("region", { name: "Past responses" });

// A zone whose date differs from the date in UTC right now: 14 hours ahead from 10:00 UTC on,
// 11 hours behind before 11:00 UTC.
const zoneAwayFromUtcDate = () =>
  new Date().getUTCHours() >= 10 ? "Pacific/Kiritimati" : "Pacific/Pago_Pago";

test.describe("in a zone whose date is not the UTC date", () => {
  test.use({ timezoneId: zoneAwayFromUtcDate() });

  test("From and To select the user's local day", async ({ page }) => {
    await openHistory(page);
    await expect(panel(page).locator(".history-total")).toHaveText("31 responses");
    const today = await page.evaluate(() => {
      const now = new Date();
      const two = (n: number) => String(n).padStart(2, "0");
      return `${now.getFullYear()}-${two(now.getMonth() + 1)}-${two(now.getDate())}`;
    });
    const sent: URL[] = [];
    page.on("request", (request) => {
      const url = new URL(request.url());
      if (url.pathname === "/history") sent.push(url);
    });
    await page.getByLabel("From", { exact: true }).fill(today);
    await page.getByLabel("To", { exact: true }).fill(today);
    await expect(panel(page).locator(".history-total")).toHaveText("31 responses");
    // The bounds go as instants: the local midnights that start and end the day.
    const bounds = await page.evaluate((day) => {
      const [year, month, date] = day.split("-").map(Number);
      return [new Date(year, month - 1, date), new Date(year, month - 1, date + 1)].map((d) =>
        d.toISOString(),
      );
    }, today);
    const last = sent.at(-1)!;
    expect([last.searchParams.get("date_from"), last.searchParams.get("date_to")]).toEqual(bounds);
  });
});

test("deleting the only entry of the last page goes to the last page left", async ({ page }) => {
  await openHistory(page);
  const list = panel(page);
  await expect(list.getByText("Page 1 of 2")).toBeVisible();
  await list.getByRole("button", { name: "Next", exact: true }).click();
  await expect(list.getByText("Page 2 of 2")).toBeVisible();
  await expect(page.locator(".history-row")).toHaveCount(1);

  page.once("dialog", (dialog) => void dialog.accept());
  await page
    .getByRole("region", { name: "Selected response" })
    .getByRole("button", { name: "Delete" })
    .click();
  await expect(list.getByText("Page 1 of 1")).toBeVisible();
  await expect(page.locator(".history-row")).toHaveCount(30);
  await expect(page.locator(".history-row").first()).toHaveAttribute("aria-pressed", "true");
  await expect(list.getByRole("button", { name: "Next", exact: true })).toBeDisabled();
});
