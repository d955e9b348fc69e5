import { describe, expect, test } from "vitest";
import {
  connectivityStatus,
  corePosition,
  fallbackGeometry,
  formatCoordinate,
  geometryMoved,
  linePath,
  measuredGeometry,
} from "./geometry";

describe("line geometry", () => {
  test("fallback: three units start at y 18, 50, 82 and end at (68, 50); one unit at (19, 50)", () => {
    const three = fallbackGeometry(["a", "b", "c"]);
    expect(three.lines.map((line) => [line.source.x, line.source.y])).toEqual([
      [19, 18],
      [19, 50],
      [19, 82],
    ]);
    expect(three.lines.every((line) => line.target.x === 68 && line.target.y === 50)).toBe(true);
    expect(fallbackGeometry(["a"]).lines[0].source).toEqual({ x: 19, y: 50 });
    expect(fallbackGeometry([]).lines).toEqual([]);
  });

  test("paths are cubic curves with numbers rounded to two decimals, no trailing zeros", () => {
    expect(linePath({ x: 19, y: 18 }, { x: 68, y: 50 })).toBe("M 19 18 C 39.58 18 57.22 50 68 50");
    expect(formatCoordinate(18.5)).toBe("18.5");
    expect(formatCoordinate(100 / 3)).toBe("33.33");
  });

  test("measured: sources at the button's right edge and middle, clamped to the layer", () => {
    const layer = { left: 100, top: 50, right: 500, width: 400, height: 200 };
    const geometry = measuredGeometry(layer, [
      { unitId: "a", box: { left: 100, top: 60, right: 220, width: 120, height: 20 } },
      { unitId: "b", box: { left: 100, top: 260, right: 700, width: 600, height: 40 } },
    ]);
    expect(geometry?.target).toEqual({ x: 272, y: 100 });
    expect(geometry?.lines.map((line) => line.source)).toEqual([
      { x: 120, y: 20 },
      { x: 400, y: 200 },
    ]);
    expect(measuredGeometry({ ...layer, width: 0 }, [])).toBeNull();
    expect(measuredGeometry(layer, [{ unitId: "a", box: null }])).toBeNull();
    expect(corePosition(geometry!)).toEqual({ x: 68, y: 50 });
  });

  test("a measurement replaces the stored one only when something moved by more than 0.5", () => {
    const stored = fallbackGeometry(["a", "b"]);
    const nudged = {
      ...stored,
      lines: stored.lines.map((line) => ({
        ...line,
        source: { x: line.source.x + 0.4, y: line.source.y },
      })),
    };
    expect(geometryMoved(null, stored)).toBe(true);
    expect(geometryMoved(stored, nudged)).toBe(false);
    expect(geometryMoved(stored, { ...stored, width: 101 })).toBe(true);
    expect(geometryMoved(stored, fallbackGeometry(["a", "c"]))).toBe(true);
    expect(geometryMoved(stored, fallbackGeometry(["a"]))).toBe(true);
  });

  test.each<[number, number, number, string]>([
    [0, 0, 0, "Round 1 pending — Awaiting theory conclusions."],
    [2, 5, 0, "Round 2 — Combining 5 distinct conclusions."],
    [0, 5, 3, "Round 1 — Connectivity synthesis ready."],
  ])("status line for round %i, count %i, %i syntheses", (round, count, syntheses, text) => {
    expect(connectivityStatus(round, count, syntheses)).toBe(text);
  });
});
