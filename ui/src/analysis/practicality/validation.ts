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
