/** Whether a finished run's recommendations were validated well enough to be reported. */

import { hasAvailableScore } from "../../app/outcome";
import type { AnalysisResult, Recommendation } from "../result";

const UNAVAILABLE_BY_STATE: Readonly<Record<string, string>> = {
  validation_incomplete_integrity_passed:
    "Score unavailable - synthesis completed; validation did not converge. Review with care.",
  domain_gate_rewrite_unscored:
    "Score unavailable - domain/accounting gate revised the final model after validation.",
  global_restart_exhausted: "Score unavailable - validation restart limit reached.",
  repair_incomplete: "Score unavailable - validation budget exhausted during repair.",
};
const PARTIAL = "Score unavailable - validation did not complete across all practicality units.";

/** Why a recommendation has no score, in the words the user sees. */
export function validationUnavailableText(recommendation: Recommendation): string {
  const message = recommendation.validation_message;
  if (typeof message === "string" && message !== "") return message;
  const state = recommendation.validation_state;
  if (typeof state === "string" && Object.hasOwn(UNAVAILABLE_BY_STATE, state)) {
    return UNAVAILABLE_BY_STATE[state];
  }
  if (state === "partial_validation" || recommendation.partial_scoring === true) return PARTIAL;
  return "Score unavailable - validation did not complete.";
}

/** The reason a recommendation cannot go into a report, or null. */
export function recommendationBlocker(recommendation: Recommendation): string | null {
  if (
    recommendation.status === "validation_incomplete" ||
    recommendation.status === "provisional" ||
    !hasAvailableScore(recommendation)
  ) {
    return validationUnavailableText(recommendation);
  }
  const scores = recommendation.feasibility_scores;
  if (!Array.isArray(scores) || scores.length === 0)
    return "Per-unit feasibility scores are missing.";
  return null;
}

/** The reason the report of a run cannot be downloaded yet, or null. */
export function reportDownloadBlocker(
  result: Pick<AnalysisResult, "recommendations" | "vetoed_solutions"> | null,
): string | null {
  if (!result) return "Report cannot be downloaded until an analysis is complete.";
  const items = [...result.recommendations, ...result.vetoed_solutions];
  if (items.length === 0) return "Report cannot be downloaded until recommendations are available.";
  for (const item of items) {
    const blocker = recommendationBlocker(item);
    if (blocker) {
      return `Report cannot be downloaded until validation completes for "${item.title ?? ""}". ${blocker}`;
    }
  }
  return null;
}
