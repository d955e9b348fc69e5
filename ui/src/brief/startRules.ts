/** Checks made before an analysis is sent, and the texts they show. */

import type { AnalysisMode } from "./runInputs";

export const NO_THEORY_FRAMEWORKS_TEXT =
  "No theory frameworks are available. Ask your administrator to upload frameworks in the Admin app.";
export const NO_PRACTICALITY_AGENTS_TEXT =
  "No practicality agents configured. Create and publish at least one practicality agent in the Admin app before running full-mode analyses.";
export const AUTOMATIC_COVERAGE_TEXT =
  "Automatic framework coverage requires at least one published theory framework with linked knowledge bases. Configure these in the admin app.";
export const SERVER_UNREACHABLE_TEXT =
  "Cannot start analysis because the Sagewell server is unreachable. No token budget was spent. Check the server URL and try again once the connection is restored.";

export interface StartCatalogue {
  /** The loaded theory summary, or null when none is loaded. */
  theorySummary: { total_chunks?: unknown } | null;
  theoryAgentCount: number;
  practicalityAgentCount: number;
}

/** The first refusal that applies, or null when the run may go ahead. */
export function startRefusal(
  catalogue: StartCatalogue,
  mode: AnalysisMode,
  automaticCoverage: boolean,
): string | null {
  const chunks = catalogue.theorySummary?.total_chunks;
  if (typeof chunks === "number" && chunks < 10) return NO_THEORY_FRAMEWORKS_TEXT;
  if (catalogue.practicalityAgentCount === 0 && mode === "full") return NO_PRACTICALITY_AGENTS_TEXT;
  if (automaticCoverage && catalogue.theoryAgentCount === 0) return AUTOMATIC_COVERAGE_TEXT;
  return null;
}
