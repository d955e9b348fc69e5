// The history requests against the real reference server, filled by real analysis runs:
// form-encoded filters, search, paging, reading, deleting, refusals and isolation.

import { afterAll, beforeAll, beforeEach, describe, expect, it } from "vitest";
import { getErrorEntries } from "../errors/errorLog";
import { loginWithPassword } from "../server/auth";
import { resetClientState } from "../testing/clientState";
import { runReferenceAnalyses } from "../testing/referenceAnalysis";
import {
  referenceServerSkipReason,
  startReferenceServer,
  type ReferenceServer,
} from "../testing/referenceServer";
import {
  deleteHistoryEntry,
  getHistoryEntry,
  historyQueryString,
  listHistory,
  type HistorySummary,
} from "./historyApi";
import { pageCount } from "./historyFormat";

if (referenceServerSkipReason) {
  console.warn(`skipping reference server history tests: ${referenceServerSkipReason}`);
}

const OWNER = { username: "hugo", password: "history owner 1", role: "client" } as const;
const OTHER = { username: "ines", password: "someone else 2", role: "client" } as const;
const RETENTION_DAYS = 45;

const BAKERY = "Should we open a second bakery in Lyon next spring with 180000 EUR saved?";
const PRICING = "Should we raise the price of our cloud backup plan by 8% in March?";
const WAREHOUSE = "Should we move our warehouse from Leeds to Sheffield to cut rent by 30%?";

describe.skipIf(referenceServerSkipReason !== undefined)("history on the reference server", () => {
  let server: ReferenceServer;
  let records: Record<string, unknown>[];

  beforeAll(async () => {
    server = await startReferenceServer({
      accounts: [OWNER, OTHER],
      extraArgs: ["--history-retention-days", String(RETENTION_DAYS)],
    });
    records = await runReferenceAnalyses(server.url, OWNER, [
      { problem_statement: BAKERY, analysis_mode: "simple" },
      { problem_statement: PRICING, analysis_mode: "simple" },
      { problem_statement: WAREHOUSE, analysis_mode: "full" },
    ]);
  }, 60_000);
  afterAll(() => server?.stop());

  beforeEach(async () => {
    resetClientState(server.url);
    await loginWithPassword(OWNER.username, OWNER.password);
  });

  const prompts = (items: readonly HistorySummary[]) => items.map((item) => item.prompt).sort();

  it("lists every finished run with its summary, the offered types and the retention", async () => {
    const page = await listHistory({ page: 1, page_size: 30 });
    expect(page.total).toBe(3);
    expect(page.page_size).toBe(30);
    expect(prompts(page.items)).toEqual([BAKERY, PRICING, WAREHOUSE].sort());
    expect(page.available_filters?.analysis_types).toEqual(["Deep analysis", "Quick analysis"]);
    expect(page.retention_policy?.purge_after_days).toBe(RETENTION_DAYS);
    for (const item of page.items) {
      expect(item.final_output_snippet.length).toBeGreaterThan(0);
      expect(Number.isNaN(Date.parse(item.generated_at))).toBe(false);
      expect(item.duration_ms).toBeGreaterThan(0);
    }
  });

  it("sends blanks as '+' and the server reads them back as blanks", async () => {
    expect(historyQueryString({ analysis_type: " Deep analysis ", q: "bakery lyon" })).toBe(
      "?q=bakery+lyon&analysis_type=Deep+analysis",
    );
    const deep = await listHistory({ page: 1, page_size: 30, analysis_type: "Deep analysis" });
    expect(prompts(deep.items)).toEqual([WAREHOUSE]);
    const search = await listHistory({ page: 1, page_size: 30, q: "second bakery" });
    expect(prompts(search.items)).toEqual([BAKERY]);
    // Search reaches the final responses too, not only the prompts.
    const word = String(records[1].final_output)
      .split(/\W+/)
      .find((token) => token.length > 6 && !PRICING.includes(token) && !BAKERY.includes(token));
    expect(word).toBeDefined();
    const inResponses = await listHistory({ q: word });
    expect(inResponses.total).toBeGreaterThan(0);
  });

  it("pages by the size asked for and filters by date", async () => {
    const second = await listHistory({ page: 2, page_size: 2 });
    expect(second.items).toHaveLength(1);
    expect(pageCount(second)).toBe(2);
    const day = (offset: number) =>
      new Date(Date.now() + offset * 86_400_000).toISOString().slice(0, 10);
    expect((await listHistory({ date_from: day(-1), date_to: day(0) })).total).toBe(3);
    expect((await listHistory({ date_from: day(1) })).total).toBe(0);
    expect((await listHistory({ date_to: "2020-01-01" })).total).toBe(0);
  });

  it("reads a whole entry, and deleting hides it at once", async () => {
    const page = await listHistory({ q: "Sheffield" });
    const id = page.items[0].id;
    const entry = await getHistoryEntry(id);
    expect(entry.prompt).toBe(WAREHOUSE);
    expect(entry.final_output).toBe(records[2].final_output);
    expect(entry.analysis_type).toBe("Deep analysis");
    expect(Array.isArray(entry.response_visuals)).toBe(true);
    expect(entry.retention_policy?.purge_after_days).toBe(RETENTION_DAYS);

    await deleteHistoryEntry(id);
    await expect(getHistoryEntry(id)).rejects.toThrow(/^API Error 404: /);
    await expect(deleteHistoryEntry(id)).rejects.toThrow(/^API Error 404: /);
    expect((await listHistory({})).total).toBe(2);
    const logged = getErrorEntries()[0];
    expect(logged).toMatchObject({ category: "api", statusCode: 404, method: "DELETE" });
    expect(logged.feature).toBe(`/history/${encodeURIComponent(id)}`);
  });

  it("refuses malformed dates with a readable error and keeps accounts apart", async () => {
    await expect(listHistory({ date_from: "2026-02-30" })).rejects.toThrow(
      /^API Error 422: .*date_from/,
    );
    const own = await listHistory({ q: "bakery" });
    await loginWithPassword(OTHER.username, OTHER.password);
    expect((await listHistory({})).total).toBe(0);
    await expect(getHistoryEntry(own.items[0].id)).rejects.toThrow(/^API Error 404: /);
  });
});
