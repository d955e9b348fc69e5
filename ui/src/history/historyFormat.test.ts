import { describe, expect, it } from "vitest";
import { historyQueryString } from "./historyApi";
import {
  collapseWhitespace,
  entryClipboardText,
  exportTitle,
  formatDuration,
  formatHistoryDate,
  localDayBounds,
  nextSelection,
  pageCount,
  pageInRange,
  promptTitle,
  retentionDays,
  totalLabel,
  typeLabel,
} from "./historyFormat";

const page = (total: number, page_size = 30, ids: string[] = []) => ({
  items: ids.map((id) => ({ id, prompt: "", final_output_snippet: "", generated_at: "" })),
  total,
  page_size,
});

describe("history query string", () => {
  it.each([
    [{}, ""],
    [{ page: 1, page_size: 30 }, "?page=1&page_size=30"],
    [{ q: "  cash flow & margin ", page: 2 }, "?page=2&q=cash+flow+%26+margin"],
    [{ q: "   ", analysis_type: "", date_from: "2026-01-01" }, "?date_from=2026-01-01"],
    [
      {
        date_to: "2026-02-01",
        date_from: "2026-01-01",
        analysis_type: "strategy",
        q: "x",
        page_size: 30,
        page: 3,
      },
      "?page=3&page_size=30&q=x&analysis_type=strategy&date_from=2026-01-01&date_to=2026-02-01",
    ],
  ])("%j", (query, expected) => expect(historyQueryString(query)).toBe(expected));
});

describe("formatting", () => {
  it.each([
    [undefined, ""],
    [0, ""],
    [-5, ""],
    [Number.NaN, ""],
    [950, "950 ms"],
    [999.6, "1000 ms"],
    [89400, "89 sec"],
    [89600, "2 min"],
    [150000, "3 min"],
  ])("duration %s reads %j", (milliseconds, text) =>
    expect(formatDuration(milliseconds)).toBe(text),
  );

  it.each([
    [{ total: 0 }, 1],
    [{ total: 30 }, 1],
    [{ total: 31 }, 2],
    [{ total: 61 }, 3],
  ])("%j gives %i pages", ({ total }, pages) => expect(pageCount(page(total))).toBe(pages));

  it("counts pages by the page size the server applied, never below one", () => {
    expect(pageCount(page(61, 20))).toBe(4);
    expect(pageCount(page(5, 0))).toBe(1);
    expect(pageCount(null)).toBe(1);
  });

  it("writes totals in the locale's number format", () => {
    expect(totalLabel(null)).toBe("History");
    expect(totalLabel(page(1), "en-US")).toBe("1 response");
    expect(totalLabel(page(1234), "en-US")).toBe("1,234 responses");
    expect(totalLabel(page(0), "en-US")).toBe("0 responses");
  });

  it("labels types and titles, dates and collapsed texts", () => {
    expect(typeLabel({})).toBe("Analysis");
    expect(typeLabel({ vertical: "retail" })).toBe("retail");
    expect(typeLabel({ analysis_type: "strategy", vertical: "retail" })).toBe("strategy");
    expect(collapseWhitespace("  a \n\t b  ")).toBe("a b");
    expect(promptTitle(" \n ")).toBe("Untitled prompt");
    expect(formatHistoryDate(undefined)).toBe("Unknown date");
    expect(formatHistoryDate("not a date")).toBe("Unknown date");
    expect(formatHistoryDate("2026-03-04T17:05:00Z", "en-US")).toMatch(
      /^Mar 4, 2026, \d{1,2}:\d\d [AP]M$/,
    );
  });

  it("takes the retention from the entry, the page, the last stated period, then 90 days", () => {
    const withPolicy = { ...page(1), retention_policy: { purge_after_days: 30 } };
    const entry = {
      id: "e",
      prompt: "",
      final_output: "",
      retention_policy: { purge_after_days: 7 },
    };
    expect(retentionDays(entry, withPolicy)).toBe(7);
    expect(retentionDays({ ...entry, retention_policy: {} }, withPolicy)).toBe(30);
    expect(retentionDays(null, page(1))).toBe(90);
    // A refused load leaves no page: the period the server stated last still holds.
    expect(retentionDays(null, null, 30)).toBe(30);
    expect(retentionDays(null, withPolicy, 45)).toBe(30);
  });

  it("builds the clipboard text and the export title", () => {
    const entry = { id: "0123456789abcdef", prompt: "Grow?\nNow", final_output: "Yes." };
    expect(entryClipboardText(entry)).toBe("Prompt\n\nGrow?\nNow\n\nResponse\n\nYes.");
    expect(exportTitle(entry)).toBe("Grow? Now");
    expect(exportTitle({ ...entry, prompt: "  " })).toBe("Sagewell 01234567");
  });

  it("keeps the selection when the new page has it, else opens the first item", () => {
    expect(nextSelection(page(3, 30, ["a", "b"]), "b")).toBe("b");
    expect(nextSelection(page(3, 30, ["a", "b"]), "z")).toBe("a");
    expect(nextSelection(page(0), "a")).toBeNull();
  });
});

describe("paging and local days", () => {
  it.each([
    [3, 60, 2, "the only entry of page 3 was deleted"],
    [3, 61, 3, "page 3 still exists"],
    [2, 0, 1, "nothing matches any more"],
    [1, 0, 1, "an empty first page stays"],
  ])("page %i with a total of %i goes to page %i (%s)", (number, total, expected) => {
    expect(pageInRange(number, page(total))).toBe(expected);
  });

  it("bounds the From and To days by local midnights, To's day included", () => {
    expect(localDayBounds("2026-03-01", "2026-03-31")).toEqual({
      date_from: new Date(2026, 2, 1).toISOString(),
      date_to: new Date(2026, 3, 1).toISOString(),
    });
    expect(localDayBounds("2026-12-31", "2026-12-31").date_to).toBe(
      new Date(2027, 0, 1).toISOString(),
    );
    expect(localDayBounds("", "")).toEqual({ date_from: "", date_to: "" });
    // Not a day: sent as typed, for the server to name in its refusal.
    expect(localDayBounds("2026-02-30", "yesterday")).toEqual({
      date_from: "2026-02-30",
      date_to: "yesterday",
    });
  });
});
