/** Validation rules of a finished analysis that the run's closing line needs. */

/** The recommendation fields these rules read; other fields are ignored. */
export interface ScoredRecommendation {
  readonly status?: unknown;
  readonly score_available?: unknown;
  readonly partial_scoring?: unknown;
  readonly average_feasibility?: unknown;
}

export interface OutcomeCounts {
  readonly recommendations: readonly ScoredRecommendation[];
  readonly vetoed_solutions: readonly unknown[];
}

/** A score counts only when the server did not mark it missing or partial and it is a number. */
export function hasAvailableScore(recommendation: ScoredRecommendation): boolean {
  return (
    recommendation.score_available !== false &&
    recommendation.partial_scoring !== true &&
    typeof recommendation.average_feasibility === "number" &&
    Number.isFinite(recommendation.average_feasibility)
  );
}

/** "2 approved, 1 unvalidated, 1 vetoed"; an item may count as approved and unvalidated. */
export function outcomeSummary(result: OutcomeCounts): string {
  const approved = result.recommendations.filter((item) => item.status === "approved").length;
  const unvalidated = result.recommendations.filter(
    (item) => item.status === "validation_incomplete" || !hasAvailableScore(item),
  ).length;
  const vetoed = result.vetoed_solutions.length;
  const parts = [
    [approved, "approved"],
    [unvalidated, "unvalidated"],
    [vetoed, "vetoed"],
  ]
    .filter(([count]) => (count as number) > 0)
    .map(([count, word]) => `${count} ${word}`);
  return parts.length > 0 ? parts.join(", ") : "0 recommendations";
}

/** The recommendation fields the download rules read besides the score fields. */
export interface ValidatedRecommendation extends ScoredRecommendation {
  readonly title?: unknown;
  readonly validation_state?: unknown;
  readonly validation_message?: unknown;
  readonly feasibility_scores?: unknown;
}

const UNAVAILABLE_BY_STATE: Readonly<Record<string, string>> = {
  validation_incomplete_integrity_passed:
    "Score unavailable - synthesis completed; validation did not converge. Review with care.",
  domain_gate_rewrite_unscored:
    "Score unavailable - domain/accounting gate revised the final model after validation.",
  global_restart_exhausted: "Score unavailable - validation restart limit reached.",
  repair_incomplete: "Score unavailable - validation budget exhausted during repair.",
};
const PARTIAL_TEXT =
  "Score unavailable - validation did not complete across all practicality units.";

/** Why a recommendation has no usable score: the server's message, else a text by its state. */
export function validationUnavailableText(recommendation: ValidatedRecommendation): string {
  const message = recommendation.validation_message;
  if (typeof message === "string" && message.trim() !== "") return message;
  const state = recommendation.validation_state;
  if (typeof state === "string" && UNAVAILABLE_BY_STATE[state]) return UNAVAILABLE_BY_STATE[state];
  if (state === "partial_validation" || recommendation.partial_scoring === true)
    return PARTIAL_TEXT;
  return "Score unavailable - validation did not complete.";
}

/** What keeps a recommendation from counting as validated, or null. */
export function recommendationBlocker(recommendation: ValidatedRecommendation): string | null {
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

export interface DownloadableResult {
  readonly recommendations: readonly ValidatedRecommendation[];
  readonly vetoed_solutions: readonly ValidatedRecommendation[];
}

/** Why the report cannot be downloaded yet, or null when it can. */
export function reportDownloadBlocker(result: DownloadableResult | null): string | null {
  if (!result) return "Report cannot be downloaded until an analysis is complete.";
  const items = [...result.recommendations, ...result.vetoed_solutions];
  if (items.length === 0) return "Report cannot be downloaded until recommendations are available.";
  for (const item of items) {
    const blocker = recommendationBlocker(item);
    if (blocker !== null) {
      const title = typeof item.title === "string" ? item.title : "";
      return `Report cannot be downloaded until validation completes for "${title}". ${blocker}`;
    }
  }
  return null;
}
