import { describe, expect, it } from "vitest";
import type { ErrorLogEntry } from "./errorLog";
import {
  badgeText,
  errorExportFile,
  exportStamp,
  filterErrorEntries,
  NO_FILTERS,
} from "./errorPanelModel";

const entries: ErrorLogEntry[] = [
  {
    id: "a",
    timestamp: 3,
    message: "API Error 500: boom",
    severity: "error",
    category: "api",
    url: "http://server/analysis/run/stream",
    method: "POST",
  },
  { id: "b", timestamp: 2, message: "Token refreshed", severity: "info", category: "auth" },
  {
    id: "c",
    timestamp: 1,
    message: "Upload failed",
    severity: "warning",
    category: "upload",
    feature: "client-context",
    fileName: "Plan.PDF",
    detail: "Quota Exceeded",
  },
];

const ids = (list: readonly ErrorLogEntry[]) => list.map((entry) => entry.id);

describe("filterErrorEntries", () => {
  it.each([
    ["no filters keep everything in order", NO_FILTERS, ["a", "b", "c"]],
    ["severity", { ...NO_FILTERS, severity: "warning" }, ["c"]],
    ["category", { ...NO_FILTERS, category: "auth" }, ["b"]],
    ["part of a request path through the URL", { ...NO_FILTERS, search: "RUN/STREAM" }, ["a"]],
    ["the feature", { ...NO_FILTERS, search: "context" }, ["c"]],
    ["the file name, compared lower-cased", { ...NO_FILTERS, search: "plan.pdf" }, ["c"]],
    ["the detail", { ...NO_FILTERS, search: "quota" }, ["c"]],
    ["the method is not searched", { ...NO_FILTERS, search: "post" }, []],
    ["filters combine", { severity: "error", category: "api", search: "boom" } as const, ["a"]],
    [
      "filters that exclude each other",
      { severity: "info", category: "api", search: "" } as const,
      [],
    ],
  ] as const)("%s", (_name, filters, expected) => {
    expect(ids(filterErrorEntries(entries, filters))).toEqual(expected);
  });
});

describe("badgeText", () => {
  it.each([
    [1, "1 error"],
    [2, "2 errors"],
    [11, "11 errors"],
  ])("%i", (count, text) => expect(badgeText(count)).toBe(text));
});

describe("export files", () => {
  const now = new Date(Date.UTC(2026, 11, 15, 9, 5, 3, 456));

  it("stamps names with the UTC time, safe for file systems", () => {
    expect(exportStamp(now)).toBe("2026-12-15T09-05-03");
    expect(errorExportFile("csv", entries, now).fileName).toBe(
      "sagewell-errors-2026-12-15T09-05-03.csv",
    );
  });

  it("writes .txt and .log with the same text and their own extensions", () => {
    const txt = errorExportFile("txt", entries, now);
    const log = errorExportFile("log", entries, now);
    expect(txt.text).toBe(log.text);
    expect(txt.text).toContain("[ERROR] [api] API Error 500: boom");
    expect([txt.fileName.slice(-4), log.fileName.slice(-4)]).toEqual([".txt", ".log"]);
  });

  it("writes only the given entries; none gives a CSV of the header line alone", () => {
    expect(errorExportFile("csv", [], now).text.split("\n")).toHaveLength(1);
    const json = JSON.parse(errorExportFile("json", entries.slice(2), now).text) as ErrorLogEntry[];
    expect(ids(json)).toEqual(["c"]);
  });
});
