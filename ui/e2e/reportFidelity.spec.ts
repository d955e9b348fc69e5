// The report as the server wrote it, in Chromium against a reference server of its own: the
// result dialog of a run and the history reader of the same run show the same cards, and no
// text of the dashboard is cut at the edge of its card at the sizes the window is used at.
import { expect, test, type Locator, type Page } from "@playwright/test";
import { referenceToken } from "../src/testing/referenceAnalysis";
import { startReferenceServer, type ReferenceServer } from "../src/testing/referenceServer";
import { openSignedIn, screenshotPath } from "./support";

const ACCOUNT = { username: "fidel", password: "same report 26", role: "client" } as const;
const BRIEF =
  "Should we open a second bakery in the neighbouring town next spring? We have 180000 EUR saved, the lease is 2400 EUR a month and the fit-out costs $3.20M over two phases.";

let server: ReferenceServer;
let token = "";

test.beforeAll(async () => {
  server = await startReferenceServer({ accounts: [ACCOUNT] });
  token = await referenceToken(server.url, ACCOUNT);
});
test.afterAll(() => server?.stop());

const openMain = (page: Page) => openSignedIn(page, server.url, token);

/** What a reader sees of the recommendations: verdict, then title and score or state of each card. */
async function shownCards(dashboard: Locator) {
  return {
    verdict: await dashboard.locator(".response-verdict-chip").textContent(),
    cards: await dashboard
      .locator(".dashboard-rec-card")
      .evaluateAll((cards) =>
        cards.map((card) => [
          card.querySelector(".dashboard-rec-title")?.textContent ?? "",
          card.querySelector(".dashboard-rec-score")?.textContent ?? "",
        ]),
      ),
    risks: await dashboard.locator(".response-risk-table tbody tr").allTextContents(),
    scenarios: await dashboard.locator(".scenario-card").allTextContents(),
  };
}

/**
 * Texts of the dashboard that reach past the card (panel, visual card, scenario card) they sit
 * in, or that are clipped by their own box. Text inside a scrolling table wrapper counts as
 * inside when the wrapper scrolls to it.
 */
async function textCutAtCardEdges(dashboard: Locator): Promise<string[]> {
  return dashboard.evaluate((root) => {
    const problems: string[] = [];
    const cards = ".scenario-card, .response-visual-card, .dashboard-rec-card, .response-panel";
    const walker = document.createTreeWalker(root, NodeFilter.SHOW_TEXT);
    for (let node = walker.nextNode(); node; node = walker.nextNode()) {
      const text = node.textContent?.trim() ?? "";
      const element = node.parentElement;
      if (text === "" || !element || element.closest("svg")) continue;
      const range = document.createRange();
      range.selectNodeContents(node);
      const box = range.getBoundingClientRect();
      if (box.width === 0 && box.height === 0) continue;
      const card = element.closest(cards);
      const scroller = element.closest(".response-table-wrap, .rich-table-wrap");
      const frame = (scroller ?? card)?.getBoundingClientRect();
      if (!frame) continue;
      const reach = scroller ? scroller.scrollWidth - scroller.scrollLeft : frame.width;
      if (box.left < frame.left - 1 || box.left + box.width > frame.left + reach + 1) {
        const at = (r: { left: number; width: number }) =>
          `${Math.round(r.left)}+${Math.round(r.width)}`;
        problems.push(
          `${text.slice(0, 60)} (at ${at(box)}, outside its ${scroller ? "table" : "card"} at ${at(frame)})`,
        );
      }
      const style = getComputedStyle(element);
      if (style.overflowX === "hidden" && element.scrollWidth > element.clientWidth + 1) {
        problems.push(`${text.slice(0, 60)} (clipped)`);
      }
    }
    // A scrolling table wrapper itself stays inside its card.
    for (const wrap of root.querySelectorAll(".response-table-wrap")) {
      const card = wrap.closest(cards)?.getBoundingClientRect();
      const own = wrap.getBoundingClientRect();
      if (card && own.width > 0 && own.right > card.right + 1)
        problems.push("a table wrapper past its card");
    }
    return [...new Set(problems)];
  });
}

/** Every chart label's lines are whole words of its full label. */
async function chartLabelsWhole(dashboard: Locator): Promise<string[]> {
  return dashboard.locator(".response-chart-y-label").evaluateAll((labels) =>
    labels.flatMap((label) => {
      const full = label.querySelector("title")?.textContent ?? "";
      const words = new Set(full.split(/\s+/));
      const lines = label.querySelectorAll("tspan").length
        ? [...label.querySelectorAll("tspan")].map((line) => line.textContent ?? "")
        : [label.firstChild?.textContent ?? ""];
      return lines
        .flatMap((line) => line.replace(/\.\.\.$/, "").split(/\s+/))
        .filter((word) => word !== "" && !words.has(word))
        .map((word) => `${full}: ${word}`);
    }),
  );
}

for (const mode of ["Quick", "Deep"] as const) {
  test(`a ${mode} run: the dialog and the history reader show the same report, nothing cut`, async ({
    page,
  }) => {
    test.setTimeout(120_000);
    await openMain(page);
    await page.getByLabel("Decision brief").fill(BRIEF);
    await page.getByRole("group", { name: "Analysis mode" }).getByText(mode).click();
    await page.getByRole("button", { name: "Start analysis", exact: true }).click();
    const dialog = page.getByRole("dialog", { name: "Analysis Complete" });
    await expect(dialog).toBeVisible({ timeout: 60_000 });
    const live = dialog.locator(".response-dashboard");
    const seen = await shownCards(live);
    expect(seen.cards.length).toBeGreaterThan(0);
    // Scores as the server's review gave them, never "unscored".
    expect(seen.cards.every(([, score]) => score !== "unscored")).toBe(true);
    // No summary starts mid-number ("20M in a second phase" of "$3.20M"), and money keeps its sign.
    for (const text of await live
      .locator(".executive-summary-text, .dashboard-rec-card > p")
      .allTextContents()) {
      expect(text).not.toMatch(/(^|[.!?] )\d+(\.\d+)?[KM]\b/);
    }
    expect(seen.scenarios.join(" ")).toMatch(/[-−][$€£]?\d/);
    expect(await chartLabelsWhole(live)).toEqual([]);

    for (const [width, height] of [
      [1200, 800],
      [900, 600],
    ]) {
      await page.setViewportSize({ width, height });
      await live
        .locator("details.response-panel")
        .evaluateAll((all) =>
          all.forEach((element) => ((element as HTMLDetailsElement).open = true)),
        );
      // The window as the reader sees it with each part in view.
      const parts = {
        "scenario-table": live
          .locator(".response-table-wrap", { hasText: "Cumulative cash" })
          .first(),
        "financial-table": live.locator(".response-table-wrap", { hasText: "Metric" }).first(),
        "risk-table": live.locator(".response-risk-table"),
        "bar-chart": live.locator(".response-chart-bars").last(),
        "cost-chart": live.locator(".response-cost-chart").first(),
      };
      for (const [name, part] of Object.entries(parts)) {
        await part.evaluate((element) => element.scrollIntoView({ block: "start" }));
        await page.screenshot({
          path: screenshotPath(`report-${mode.toLowerCase()}-${name}-${width}x${height}`),
        });
      }
      await live
        .locator("details")
        .evaluateAll((all) =>
          all.forEach((element) => ((element as HTMLDetailsElement).open = true)),
        );
      expect(await textCutAtCardEdges(live), `${width}x${height}`).toEqual([]);
    }

    await page.keyboard.press("Escape");
    await page.getByRole("button", { name: "History" }).click();
    const reader = page.getByRole("region", { name: "Selected response" });
    await expect(reader.locator(".history-reader-title")).toHaveText(BRIEF.replace(/\s+/g, " "));
    const stored = reader.locator(".response-dashboard");
    await expect(stored.locator(".dashboard-rec-card")).toHaveCount(seen.cards.length);
    expect(await shownCards(stored)).toEqual(seen);
    await stored
      .locator("details")
      .evaluateAll((all) =>
        all.forEach((element) => ((element as HTMLDetailsElement).open = true)),
      );
    expect(await textCutAtCardEdges(stored)).toEqual([]);
    // Each run is the newest entry: remove it so the next run's entry opens first.
    page.once("dialog", (question) => void question.accept());
    await reader.getByRole("button", { name: "Delete" }).click();
    await expect(reader.locator(".response-dashboard")).toHaveCount(0);
  });
}
