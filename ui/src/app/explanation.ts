/** The one line of plain-language status at the bottom of every screen. */

import { terminationLabel } from "../analysis/result";
import type { ConnectionState } from "../server/connection";
import { outcomeSummary, type OutcomeCounts } from "../analysis/practicality/validation";
import { RUN_LABELS, type AnalysisMode, type EffortLevel } from "../brief/runInputs";
import type { AnalysisRunState } from "../analysis/runState";
import type { Screen } from "./screens";

export interface FinishedResult extends OutcomeCounts {
  readonly termination_reason: string;
}

export interface ExplanationContext {
  screen: Screen;
  connectionStatus: ConnectionState;
  mode: AnalysisMode;
  effort: EffortLevel;
  runState: Pick<AnalysisRunState, "phase" | "runNumber" | "round" | "aggregatedCount">;
  errorText: string | null;
  result: FinishedResult | null;
}

export function loginExplanation(status: ConnectionState): string {
  if (status === "disconnected") {
    return "Cannot reach the Sagewell server. Open Configure to check the API URL.";
  }
  if (status === "connecting") return "Checking the Sagewell server connection...";
  return "Enter your username and password to continue.";
}

export function mainExplanation(mode: AnalysisMode, effort: EffortLevel): string {
  return `${RUN_LABELS[mode]} run, ${effort} effort. Write the decision brief, add context if needed, then start.`;
}

/** The analysis screen's line, by the run's phase. */
export function analysisExplanation(
  runState: ExplanationContext["runState"],
  errorText: string | null,
  result: FinishedResult | null,
): string {
  switch (runState.phase) {
    case "initializing":
      return "Initializing analysis stream...";
    case "theory_analyzing":
      return runState.runNumber > 1
        ? `Theory network restarting (run ${runState.runNumber}). Units generating revised solutions...`
        : "Theory network units are generating initial solutions using RAG-retrieved knowledge...";
    case "connectivity_aggregating":
      return `Connectivity agent is synthesizing theory conclusions. Round ${runState.round}, ${runState.aggregatedCount} distinct conclusions.`;
    case "pass_to_practicality":
      return "Passing aggregated solutions to the practicality network for feasibility evaluation.";
    case "practicality_voting":
      return "Practicality agents are evaluating each solution's real-world feasibility (1-100).";
    case "repairing":
      return "Repairing low-feasibility recommendations to improve their scores...";
    case "done":
      if (errorText) return `Analysis error: ${errorText}`;
      if (result) {
        return `${terminationLabel(result.termination_reason)}. ${outcomeSummary(result)}.`;
      }
      return "Processing...";
  }
}

export function explanationText(context: ExplanationContext): string {
  switch (context.screen) {
    case "login":
      return loginExplanation(context.connectionStatus);
    case "login_fade_out":
      return "Connecting to Sagewell...";
    case "main":
      return mainExplanation(context.mode, context.effort);
    case "history":
      return "Search prior Sagewell analyses, reopen final outputs, or use one as context for a follow-up.";
    case "analysis":
      return analysisExplanation(context.runState, context.errorText, context.result);
  }
}
