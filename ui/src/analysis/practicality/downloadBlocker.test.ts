import { describe, expect, test } from "vitest";
import {
  outcomeSummary,
  recommendationBlocker,
  reportDownloadBlocker,
  validationUnavailableText,
  type ValidatedRecommendation,
} from "./validation";

const SCORED: ValidatedRecommendation = {
  status: "approved",
  average_feasibility: 72,
  feasibility_scores: [{ score: 72 }],
};

describe("validationUnavailableText", () => {
  test.each<[ValidatedRecommendation, string]>([
    [{ validation_message: "Server says no" }, "Server says no"],
    [
      { validation_message: " ", validation_state: "repair_incomplete" },
      "Score unavailable - validation budget exhausted during repair.",
    ],
    [
      { validation_state: "validation_incomplete_integrity_passed" },
      "Score unavailable - synthesis completed; validation did not converge. Review with care.",
    ],
    [
      { validation_state: "domain_gate_rewrite_unscored" },
      "Score unavailable - domain/accounting gate revised the final model after validation.",
    ],
    [
      { validation_state: "global_restart_exhausted" },
      "Score unavailable - validation restart limit reached.",
    ],
    [
      { validation_state: "partial_validation" },
      "Score unavailable - validation did not complete across all practicality units.",
    ],
    [
      { validation_state: "odd", partial_scoring: true },
      "Score unavailable - validation did not complete across all practicality units.",
    ],
    [{}, "Score unavailable - validation did not complete."],
  ])("%j", (recommendation, text) => expect(validationUnavailableText(recommendation)).toBe(text));
});

describe("blockers", () => {
  test.each<[ValidatedRecommendation, string | null]>([
    [SCORED, null],
    [{ ...SCORED, status: "provisional" }, "Score unavailable - validation did not complete."],
    [
      { ...SCORED, average_feasibility: undefined },
      "Score unavailable - validation did not complete.",
    ],
    [{ ...SCORED, feasibility_scores: [] }, "Per-unit feasibility scores are missing."],
    [{ ...SCORED, feasibility_scores: undefined }, "Per-unit feasibility scores are missing."],
  ])("recommendation %j", (recommendation, blocker) =>
    expect(recommendationBlocker(recommendation)).toBe(blocker),
  );

  test("download: no result, no items, first blocked item (recommendations first), none", () => {
    expect(reportDownloadBlocker(null)).toBe(
      "Report cannot be downloaded until an analysis is complete.",
    );
    expect(reportDownloadBlocker({ recommendations: [], vetoed_solutions: [] })).toBe(
      "Report cannot be downloaded until recommendations are available.",
    );
    expect(
      reportDownloadBlocker({
        recommendations: [SCORED, { ...SCORED, title: "Lease now", feasibility_scores: [] }],
        vetoed_solutions: [{ title: "Vetoed" }],
      }),
    ).toBe(
      'Report cannot be downloaded until validation completes for "Lease now". Per-unit feasibility scores are missing.',
    );
    expect(reportDownloadBlocker({ recommendations: [SCORED], vetoed_solutions: [] })).toBeNull();
  });

  test("outcome summary counts approved, unvalidated and vetoed in that order", () => {
    expect(
      outcomeSummary({
        recommendations: [SCORED, { status: "approved" }],
        vetoed_solutions: [{}],
      }),
    ).toBe("2 approved, 1 unvalidated, 1 vetoed");
  });
});
