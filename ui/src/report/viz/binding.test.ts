import { describe, expect, test } from "vitest";
import {
  axisLabel,
  labelField,
  numericField,
  quantile,
  resolveBoundData,
  scaleLinear,
  selectPath,
  specRows,
  toPoints,
  toRows,
  valueRange,
} from "./binding";

describe("selectPath", () => {
  const data = { outputs: { series: [{ id: "a" }, { id: "b" }], total: 3 } };
  test.each<[string, unknown]>([
    ["$.outputs.series.0", { id: "a" }],
    ["outputs.series.1.id", "b"],
    ["$", data],
    ["", data],
    ["  $.outputs..total ", 3],
    ["$.outputs.total.more", undefined],
    ["$.missing.x", undefined],
    ["$.outputs.series.length", 2],
    ["$.constructor", undefined],
    ["$.outputs.series.x", undefined],
  ])("%j", (selector, expected) => {
    expect(selectPath(data, selector)).toEqual(expected);
  });

  test("a plain value yields nothing for any path", () => {
    expect(selectPath(5, "a")).toBeUndefined();
    expect(selectPath(null, "0")).toBeUndefined();
  });
});

describe("resolveBoundData", () => {
  const spec = (source: string, selector = "$") => ({ data_binding: { source, selector } });
  test("analysis events: the event, else the last of the events, else the data", () => {
    const context = { data: "data", event: "event", events: ["e1", "e2"] };
    expect(resolveBoundData(spec("analysis_event"), context)).toBe("event");
    expect(resolveBoundData(spec("analysis_event"), { ...context, event: undefined })).toBe("e2");
    expect(resolveBoundData(spec("analysis_event"), { data: "data", events: [] })).toBe("data");
  });

  test("any other source binds the data; no binding means the data itself", () => {
    expect(resolveBoundData(spec("artifact"), { data: "data", event: "event" })).toBe("data");
    expect(resolveBoundData({}, { data: { a: 1 } })).toEqual({ a: 1 });
    expect(resolveBoundData(spec("x", "$.a"), { data: { a: [1] } })).toEqual([1]);
  });
});

describe("toRows", () => {
  test.each<[string, unknown, unknown[]]>([
    [
      "a list of numbers",
      [3, 5],
      [
        { x: 0, y: 3, value: 3 },
        { x: 1, y: 5, value: 5 },
      ],
    ],
    [
      "a list keeps objects and drops the rest",
      [{ a: 1 }, "s", null, [1], 2],
      [{ a: 1 }, { x: 4, y: 2, value: 2 }],
    ],
    [
      "an object of lists",
      { a: [1, 2], b: [3, 4, 5], c: "ignored" },
      [
        { x: 0, a: 1, b: 3 },
        { x: 1, a: 2, b: 4 },
        { x: 2, b: 5 },
      ],
    ],
    [
      "an object of values",
      { revenue: 10, cost: 4, note: "n" },
      [
        { x: 0, label: "revenue", y: 10, value: 10 },
        { x: 1, label: "cost", y: 4, value: 4 },
        { x: 2, label: "note", y: 3, value: "n" },
      ],
    ],
    ["a number", 5, []],
    ["nothing", undefined, []],
  ])("%s", (_name, value, rows) => {
    expect(toRows(value)).toEqual(rows);
  });
});

test("specRows falls back to the first series: its data, values, points or itself", () => {
  const graph = (entry: unknown) => ({ graph: { series: [entry] } });
  expect(specRows(graph({ data: [1], values: [2] }), {})).toEqual([{ x: 0, y: 1, value: 1 }]);
  expect(specRows(graph({ values: [2] }), {})).toEqual([{ x: 0, y: 2, value: 2 }]);
  expect(specRows(graph({ points: [{ x: 1, y: 2 }] }), {})).toEqual([{ x: 1, y: 2 }]);
  expect(specRows(graph({ a: 1 }), {})).toEqual([{ x: 0, label: "a", y: 1, value: 1 }]);
  expect(specRows(graph({ data: [1] }), { data: [7] })).toEqual([{ x: 0, y: 7, value: 7 }]);
  expect(specRows({ graph: { series: "no" } }, {})).toEqual([]);
});

describe("fields and points", () => {
  test("numericField: the named field, else y, value, score, count, x, else the fallback", () => {
    expect(numericField({ a: 2, y: 5 }, "a", 0)).toBe(2);
    expect(numericField({ a: "2", value: 6 }, "a", 0)).toBe(6);
    expect(numericField({ score: 0.4, x: 1 }, undefined, 0)).toBe(0.4);
    expect(numericField({ y: Number.NaN, count: 3 }, "", 0)).toBe(3);
    expect(numericField({}, "a", 9)).toBe(9);
  });

  test("labelField: the named field, else label, else name, numbers as text", () => {
    expect(labelField({ k: 7, label: "L" }, "k", "f")).toBe("7");
    expect(labelField({ k: {}, label: "L" }, "k", "f")).toBe("L");
    expect(labelField({ name: "N" }, undefined, "f")).toBe("N");
    expect(labelField({}, "k", "f")).toBe("f");
  });

  test("an x axis without a field takes y before x", () => {
    const [point] = toPoints({ x_axis: {}, y_axis: { field: "v" } }, [{ y: 5, x: 2, v: 1 }]);
    expect(point).toEqual({ x: 5, y: 1, label: "1", value: 1 });
  });

  test("points fall back to their position", () => {
    expect(toPoints(undefined, [{}, {}])).toEqual([
      { x: 0, y: 1, label: "1", value: 1 },
      { x: 1, y: 2, label: "2", value: 2 },
    ]);
  });
});

describe("scales", () => {
  test.each<[unknown[], [number, number]]>([
    [[], [0, 1]],
    [
      [5, 5],
      [4, 6],
    ],
    [
      [3, -1, Number.NaN, "9", 7],
      [-1, 7],
    ],
  ])("valueRange(%j)", (values, range) => {
    expect(valueRange(values)).toEqual(range);
  });

  test("scaleLinear maps linearly and takes the middle for an empty domain", () => {
    expect(scaleLinear(5, [0, 10], [126, 24])).toBe(75);
    expect(scaleLinear(5, [3, 3], [24, 296])).toBe(160);
  });

  test("axisLabel: label, else field, else the fallback", () => {
    expect(axisLabel({ label: "Revenue", field: "r" }, "x")).toBe("Revenue");
    expect(axisLabel({ field: "r" }, "x")).toBe("r");
    expect(axisLabel(undefined, "x")).toBe("x");
  });

  test.each<[number[], number, number]>([
    [[], 0.5, 0],
    [[4], 0.25, 4],
    [[1, 2, 3, 4], 0.5, 2.5],
    [[4, 1, 3, 2], 0.25, 1.75],
    [[1, 2, 3, 4], 1, 4],
  ])("quantile(%j, %d) is %d", (values, p, expected) => {
    expect(quantile(values, p)).toBeCloseTo(expected);
  });
});
