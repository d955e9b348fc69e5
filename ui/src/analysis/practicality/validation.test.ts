import { describe, expect, it } from "vitest";
import type { Recommendation } from "../result";
import {
  recommendationBlocker,
  reportDownloadBlocker,
  validationUnavailableText,
} from "./validation";

const scored: Recommendation = {
  title: "Open",
  status: "approved",
  average_feasibility: 72,
  feasibility_scores: [{ score: 72 }],
};

describe("validationUnavailableText", () => {
  it.each([
    [{ validation_message: "Custom" }, "Custom"],
    [
      { validation_state: "repair_incomplete" },
      "Score unavailable - validation budget exhausted during repair.",
    ],
    [
      { validation_state: "partial_validation" },
      "Score unavailable - validation did not complete across all practicality units.",
    ],
    [
      { validation_state: "other", partial_scoring: true },
      "Score unavailable - validation did not complete across all practicality units.",
    ],
    [{ validation_state: "other" }, "Score unavailable - validation did not complete."],
  ])("%j", (recommendation, text) => {
    expect(validationUnavailableText(recommendation as Recommendation)).toBe(text);
  });
});

describe("report blockers", () => {
  it("names the first item that blocks, recommendations before vetoed solutions", () => {
    expect(recommendationBlocker(scored)).toBeNull();
    expect(recommendationBlocker({ ...scored, feasibility_scores: [] })).toBe(
      "Per-unit feasibility scores are missing.",
    );
    expect(recommendationBlocker({ ...scored, status: "provisional" })).toBe(
      "Score unavailable - validation did not complete.",
    );
    expect(reportDownloadBlocker(null)).toBe(
      "Report cannot be downloaded until an analysis is complete.",
    );
    expect(reportDownloadBlocker({ recommendations: [], vetoed_solutions: [] })).toBe(
      "Report cannot be downloaded until recommendations are available.",
    );
    expect(
      reportDownloadBlocker({
        recommendations: [scored],
        vetoed_solutions: [{ title: "Buy", average_feasibility: 30 }],
      }),
    ).toBe(
      'Report cannot be downloaded until validation completes for "Buy". Per-unit feasibility scores are missing.',
    );
    expect(reportDownloadBlocker({ recommendations: [scored], vetoed_solutions: [] })).toBeNull();
  });
});
