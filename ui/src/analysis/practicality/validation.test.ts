import { describe, expect, test } from "vitest";
import { hasAvailableScore, outcomeSummary, type ScoredRecommendation } from "./validation";

describe("hasAvailableScore", () => {
  test.each<[string, ScoredRecommendation, boolean]>([
    ["a plain finite score", { average_feasibility: 72 }, true],
    ["score 0 still counts", { average_feasibility: 0 }, true],
    ["score_available true", { average_feasibility: 72, score_available: true }, true],
    ["score_available false", { average_feasibility: 72, score_available: false }, false],
    ["partial scoring", { average_feasibility: 72, partial_scoring: true }, false],
    ["partial_scoring false", { average_feasibility: 72, partial_scoring: false }, true],
    ["no score", {}, false],
    ["score as text", { average_feasibility: "72" }, false],
    ["NaN", { average_feasibility: Number.NaN }, false],
    ["infinite", { average_feasibility: Number.POSITIVE_INFINITY }, false],
    [
      "score_available as text 'false' is not false",
      { average_feasibility: 5, score_available: "false" },
      true,
    ],
  ])("%s", (_name, recommendation, expected) => {
    expect(hasAvailableScore(recommendation)).toBe(expected);
  });
});

describe("outcomeSummary", () => {
  test("counts approved, unvalidated and vetoed in that order", () => {
    expect(
      outcomeSummary({
        recommendations: [{ status: "approved", average_feasibility: 81 }, { status: "approved" }],
        vetoed_solutions: [{ title: "v" }],
      }),
    ).toBe("2 approved, 1 unvalidated, 1 vetoed");
  });

  test.each<[string, ScoredRecommendation[], number, string]>([
    ["nothing at all", [], 0, "0 recommendations"],
    ["only vetoed", [], 2, "2 vetoed"],
    [
      "scored but not approved",
      [{ status: "rejected", average_feasibility: 40 }],
      0,
      "0 recommendations",
    ],
    [
      "validation incomplete with a score",
      [{ status: "validation_incomplete", average_feasibility: 70 }],
      0,
      "1 unvalidated",
    ],
    [
      "approved and partial",
      [{ status: "approved", average_feasibility: 70, partial_scoring: true }],
      0,
      "1 approved, 1 unvalidated",
    ],
  ])("%s", (_name, recommendations, vetoed, expected) => {
    expect(
      outcomeSummary({
        recommendations,
        vetoed_solutions: Array.from({ length: vetoed }, () => ({})),
      }),
    ).toBe(expected);
  });
});
