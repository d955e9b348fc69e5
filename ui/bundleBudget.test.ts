// @vitest-environment node
import { randomBytes } from "node:crypto";
import { describe, expect, test, vi } from "vitest";
import { brotliSize, budgetVerdict, bundleBudget } from "./bundleBudget";

describe("the script budget", () => {
  test.each([
    ["well under", 60_000, false, "interface script a.js: 60,000 B brotli (budget 94,855 B)"],
    [
      "exactly at the limit",
      94_855,
      false,
      "interface script a.js: 94,855 B brotli (budget 94,855 B)",
    ],
    [
      "one byte over",
      94_856,
      true,
      "interface script a.js: 94,856 B brotli (budget 94,855 B): OVER BUDGET by 1 B",
    ],
    [
      "far over",
      109_775,
      true,
      "interface script a.js: 109,775 B brotli (budget 94,855 B): OVER BUDGET by 14,920 B",
    ],
  ])("%s: %d B", (_, size, over, line) => {
    expect(budgetVerdict("a.js", size)).toEqual({ over, line });
  });

  test("the size is that of the brotli-compressed text", () => {
    const repetitive = "const a = 1;\n".repeat(10_000);
    const size = brotliSize(repetitive);
    expect(size).toBeGreaterThan(0);
    expect(size).toBeLessThan(repetitive.length / 100);
  });

  test("the plugin fails the build over the budget and lets it pass at the limit", () => {
    vi.spyOn(process.stderr, "write").mockReturnValue(true);
    const code = randomBytes(3000).toString("base64");
    const size = brotliSize(code);
    const run = (budget: number) => {
      const generate = bundleBudget(budget).generateBundle as (
        this: unknown,
        ...args: unknown[]
      ) => void;
      const context = {
        error: (message: string) => {
          throw new Error(message);
        },
      };
      const asset = { type: "asset", fileName: "assets/index.css" };
      const entry = { type: "chunk", isEntry: true, fileName: "assets/index.js", code };
      generate.call(context, {}, { "index.css": asset, "index.js": entry });
    };
    expect(() => run(size + 1)).not.toThrow();
    expect(() => run(size)).toThrow(/OVER BUDGET by 1 B/);
  });
});
