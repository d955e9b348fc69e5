import { describe, expect, it } from "vitest";
import { compareVersions, parseVersion } from "./version";

describe("compareVersions", () => {
  const sign = (n: number) => (n < 0 ? -1 : n > 0 ? 1 : 0);
  it.each([
    ["0.1.86", "0.1.86", 0],
    ["0.1.9", "0.1.10", -1],
    ["1.0", "1.0.0", 0],
    ["1.0.0", "1.0.0-rc.1", 1],
    ["1.0.0-rc.2", "1.0.0-rc.10", -1],
    ["1.0.0-alpha", "1.0.0-1", 1],
    ["1.0.0+build.5", "1.0.0", 0],
    [null, "0.1.0", -1],
    ["0.1.0", "", 1],
    [null, "", 0],
    ["1.0.0-rc-2", "1.0.0-rc", 0],
    ["1.0.0-alpha", "1.0.0-alpha.1", -1],
    [" 0.2.0 ", "0.1.99", 1],
  ] as const)("%s against %s", (a, b, expected) => {
    expect(sign(compareVersions(a, b))).toBe(expected);
    expect(sign(compareVersions(b, a))).toBe(0 - expected || 0);
  });

  it("gives exactly -1 for none against a version", () => {
    expect(compareVersions(null, "0.1.0")).toBe(-1);
  });
});

describe("parseVersion", () => {
  it("reads leading digits, ignores build metadata and a second dash", () => {
    expect(parseVersion("1.2x.y-rc-2.1+b")).toEqual({ core: [1, 2, 0], prerelease: ["rc"] });
    expect(parseVersion("3")).toEqual({ core: [3], prerelease: [] });
  });
});
