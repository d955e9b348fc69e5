import { describe, expect, test } from "vitest";
import {
  chartRows,
  finiteField,
  formatChartValue,
  rawCellText,
  normalizeVisualBlocks,
  pickMetricField,
  rawDataColumns,
  rowLabel,
  type VisualBlock,
} from "./visualBlocks";

const block = (fields: unknown, data: unknown[] = [{}]): VisualBlock => ({ id: "b", data, fields });

describe("normalizeVisualBlocks", () => {
  test("keeps the first of an id, names blank ids, drops blocks without rows, stops at eight", () => {
    const entries = [
      "not an object",
      { id: "   ", data: [{ a: 1 }] },
      { id: "a", data: [{ a: 1 }], title: "first" },
      { id: "a", data: [{ a: 2 }], title: "second" },
      { id: "empty", data: [] },
      { id: "nodata" },
      { id: "list", data: "x" },
      ...Array.from({ length: 8 }, (_, i) => ({ id: `n${i}`, data: [{ v: i }] })),
    ];
    const blocks = normalizeVisualBlocks(entries);
    expect(blocks.map((b) => b.id)).toEqual(["visual-1", "a", "n0", "n1", "n2", "n3", "n4", "n5"]);
    expect(blocks[1].title).toBe("first");
    expect(normalizeVisualBlocks({ not: "a list" })).toEqual([]);
  });

  test("a generated id may not repeat a kept one", () => {
    const blocks = normalizeVisualBlocks([
      { id: "visual-2", data: [1] },
      { data: [1] },
      { data: [2] },
    ]);
    expect(blocks.map((b) => b.id)).toEqual(["visual-2", "visual-3", "visual-4"]);
  });
});

describe("rows and fields", () => {
  test("chartRows keeps object rows, at most 24", () => {
    const rows = chartRows(block([], [null, [1], 3, { a: 1 }, ...Array(30).fill({ b: 2 })]));
    expect(rows).toHaveLength(24);
    expect(rows[0]).toEqual({ a: 1 });
  });

  test("finiteField takes finite numbers only", () => {
    expect(finiteField({ v: 3 }, "v")).toBe(3);
    expect(finiteField({ v: "12" }, "v")).toBeUndefined();
    expect(finiteField({ v: Number.NaN }, "v")).toBeUndefined();
    expect(finiteField({}, "toString")).toBeUndefined();
  });

  test.each<[Record<string, unknown>, string]>([
    [{ label: "L", name: "N" }, "L"],
    [{ label: null, name: "N" }, "N"],
    [{ scenario: 2030 }, "2030"],
    [{ case: "Base" }, "Base"],
    [{ label: { x: 1 }, name: "N" }, "fallback"],
    [{}, "fallback"],
  ])("rowLabel(%j)", (row, label) => {
    expect(rowLabel(row, "fallback")).toBe(label);
  });

  test.each<[string, unknown, object]>([
    [
      "a DSCR field wins",
      [
        { key: "revenue", label: "Revenue", unit: "$" },
        { key: "dscr", label: "DSCR", unit: "x" },
      ],
      { key: "dscr", label: "DSCR", unit: "x" },
    ],
    [
      "DSCR found in the label",
      [{ key: "cover", label: "Debt DSCR", unit: "x" }],
      { key: "cover", label: "Debt DSCR", unit: "x" },
    ],
    [
      "else the value field",
      [
        { key: "cost", label: "Cost", unit: "$" },
        { key: "value", label: "Value", unit: "%" },
      ],
      { key: "value", label: "Value", unit: "%" },
    ],
    [
      "else the first field",
      [{ key: "cost", label: "Cost" }],
      { key: "cost", label: "Cost", unit: "" },
    ],
    ["no fields", undefined, { key: "value", label: "Value", unit: "" }],
  ])("pickMetricField: %s", (_name, fields, metric) => {
    expect(pickMetricField(block(fields))).toEqual(metric);
  });
});

test.each<[number, string, string]>([
  [1_250_000, "$", "$1.25M"],
  [12_400, "$", "$12K"],
  [950, "$", "$950"],
  [999.5, "$", "$1,000"],
  [-2_500_000, "$", "$-2.50M"],
  [-12_500, "$", "$-12K"],
  [1_005_000, "$", "$1.01M"],
  [12.5, "%", "12.5%"],
  [40, "%", "40%"],
  [1.3, "x", "1.30x"],
  [1234.567, "", "1,234.57"],
  [0.5, "pts", "0.5"],
])("formatChartValue(%d, %j) is %j", (value, unit, text) => {
  expect(formatChartValue(value, unit, "en-US")).toBe(text);
});

test("rawDataColumns puts the usual columns first, at most ten", () => {
  expect(rawDataColumns(block([], [{ mitigation: "m", risk_name: "r", score: 1 }]))).toEqual([
    "score",
    "mitigation",
    "risk_name",
  ]);
  const wide = Object.fromEntries(Array.from({ length: 12 }, (_, i) => [`f${i}`, i]));
  expect(rawDataColumns(block([], [{ ...wide, label: "x" }, { value: 2 }]))).toEqual([
    "label",
    "value",
    "f0",
    "f1",
    "f2",
    "f3",
    "f4",
    "f5",
    "f6",
    "f7",
  ]);
});

describe("raw data cells", () => {
  const block = (type: string, fields: unknown[]) => ({ id: "b", type, data: [{}], fields });
  test.each<[string, unknown[], string, unknown, string]>([
    ["bar", [{ key: "value", label: "NPV", unit: "$" }], "value", 1120000, "$1.12M"],
    ["bar", [{ key: "value", label: "NPV", unit: "$" }], "value", -2300000, "$-2.30M"],
    ["bar", [{ key: "rate", label: "Rate", unit: "%" }], "rate", 12.5, "12.5%"],
    ["bar", [], "units", 1120000, "1,120,000"],
    ["bar", [], "ratio", 0.3333, "0.33"],
    ["cost_composition", [], "value", 450000, "$450K"],
    ["cost_composition", [{ key: "value", label: "Amount", unit: "€" }], "value", 86400, "€86K"],
    ["bar", [{ key: "value", label: "NPV", unit: "€" }], "value", -3202126.49, "€-3.20M"],
    ["bar", [{ key: "value", label: "NPV", unit: "£" }], "value", 950, "£950"],
    ["bar", [], "label", "Budget Realism", "Budget Realism"],
    ["bar", [], "tags", ["a", "b"], '["a","b"]'],
    ["bar", [], "missing", undefined, ""],
  ])("a %s block's %j cell %j", (type, fields, column, value, text) => {
    expect(rawCellText(block(type, fields), column, value, "en-US")).toBe(text);
  });
});
