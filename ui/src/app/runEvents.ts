/** How the events of the analysis stream move the run state (phases and counters). */

import {
  initialRunState,
  type AnalysisPhase,
  type AnalysisRunState,
  type RunEvent,
} from "./runState";

/** A delayed change that a run timer applies, guarded by the run's generation. */
export interface RunStateTimer {
  delayMs: number;
  apply: (state: AnalysisRunState) => AnalysisRunState;
}

export const TRANSFER_HOLD_MS = 4500;
export const VETO_OVERLAY_MS = 3500;

const PHASE_AFTER: Readonly<Record<string, AnalysisPhase>> = {
  debate_start: "theory_analyzing",
  initial_solutions_start: "theory_analyzing",
  theory_unit_started: "theory_analyzing",
  round_start: "connectivity_aggregating",
  connectivity_aggregating: "connectivity_aggregating",
  monitor_aggregating: "connectivity_aggregating",
  pass_to_practicality: "pass_to_practicality",
  practicality_start: "pass_to_practicality",
  practicality_unit_started: "practicality_voting",
  practicality_unit_complete: "practicality_voting",
  feasibility_score: "practicality_voting",
  repair_phase_start: "repairing",
  repair_start: "repairing",
  error: "done",
  complete: "done",
};

/** The phase after an event; there is no ordering check, so a phase can move back. */
export function phaseAfterEvent(phase: AnalysisPhase, eventType: string): AnalysisPhase {
  return PHASE_AFTER[eventType] ?? phase;
}

/** Counters are taken as sent; a missing or mistyped value counts as 0. */
function count(value: unknown): number {
  return typeof value === "number" && Number.isFinite(value) ? value : 0;
}

/** Folds one event into the run state. Returns the same object when nothing changes. */
export function applyRunEvent(state: AnalysisRunState, event: RunEvent): AnalysisRunState {
  const phase = phaseAfterEvent(state.phase, event.type);
  const next: AnalysisRunState = phase === state.phase ? { ...state } : { ...state, phase };
  switch (event.type) {
    case "round_start":
    case "connectivity_aggregating":
    case "monitor_aggregating":
      next.round = count(event.round);
      next.aggregatedCount = count(event.aggregated_count);
      break;
    case "round_complete":
    case "connectivity_aggregated":
      next.aggregatedCount = count(event.aggregated_count);
      break;
    case "pass_to_practicality":
    case "practicality_start":
      next.transferring = true;
      break;
    case "practicality_unit_started":
    case "practicality_unit_complete":
    case "feasibility_score":
      next.transferring = false;
      break;
    case "veto": {
      next.vetoShowing = true;
      const restart = event.restart_number;
      // Without a usable restart number the veto still means one more run.
      next.runNumber =
        typeof restart === "number" && Number.isFinite(restart) ? restart + 1 : state.runNumber + 1;
      break;
    }
    default:
      if (phase === state.phase) return state;
  }
  return next;
}

/**
 * The delayed changes an event arms (each one a run timer). A fast server can finish the run
 * before they fire; they then clear their overlay but never move a finished run's phase back.
 */
export function timersForEvent(event: RunEvent): RunStateTimer[] {
  if (event.type === "practicality_start") {
    return [
      {
        delayMs: TRANSFER_HOLD_MS,
        apply: (state) =>
          state.phase === "done"
            ? { ...state, transferring: false }
            : { ...state, transferring: false, phase: "practicality_voting" },
      },
    ];
  }
  if (event.type === "veto") {
    return [{ delayMs: VETO_OVERLAY_MS, apply: afterVetoOverlay }];
  }
  return [];
}

/**
 * After the restart overlay the theory network starts over with the run number kept.
 * A run that ended meanwhile stays ended: only the overlay goes.
 */
function afterVetoOverlay(state: AnalysisRunState): AnalysisRunState {
  if (state.phase === "done") return { ...state, vetoShowing: false };
  const fresh = initialRunState();
  return {
    ...state,
    vetoShowing: false,
    phase: "theory_analyzing",
    unitNames: fresh.unitNames,
    theoryEvents: fresh.theoryEvents,
    syntheses: fresh.syntheses,
    practicalityEvents: fresh.practicalityEvents,
    legacyScores: fresh.legacyScores,
    aggregatedCount: 0,
    round: 0,
    activePracticalityAgent: null,
  };
}
