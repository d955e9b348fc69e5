/** How the practicality, repair and veto events change the run state, and the timers they arm. */

import { appendToLog, emptyLog, logOf } from "../eventLog";
import { initialRunState, type AnalysisRunState, type RunEvent } from "../runState";

/** The syntheses drift over to the practicality network for this long before voting shows. */
export const TRANSFER_HOLD_MS = 4500;
/** The restart overlay after a veto shows this long; then the theory network starts over. */
export const VETO_OVERLAY_MS = 3500;

/** A delayed change that a run timer applies, guarded by the run's generation. */
export interface RunStateTimer {
  delayMs: number;
  apply: (state: AnalysisRunState) => AnalysisRunState;
}

const nonEmpty = (value: unknown): string | null =>
  typeof value === "string" && value !== "" ? value : null;

/** The state after a practicality, repair or veto event, or null when the event is none of them. */
export function foldPracticalityEvent(
  state: AnalysisRunState,
  event: RunEvent,
): AnalysisRunState | null {
  switch (event.type) {
    case "pass_to_practicality":
      return {
        ...state,
        transferring: true,
        practicalityEvents: appendToLog(state.practicalityEvents, event),
      };
    case "practicality_start":
      return {
        ...state,
        transferring: true,
        practicalityEvents: logOf([event]),
        legacyScores: {},
        activePracticalityAgent: null,
      };
    case "practicality_unit_started":
    case "practicality_unit_complete":
      return {
        ...state,
        activePracticalityAgent: nonEmpty(event.agent_name) ?? state.activePracticalityAgent,
        transferring: false,
        practicalityEvents: appendToLog(state.practicalityEvents, event),
      };
    case "practicality_units_selected":
      // Kept in the list so the board can narrow its gates to the announced units.
      return { ...state, practicalityEvents: appendToLog(state.practicalityEvents, event) };
    case "feasibility_score": {
      const agent = nonEmpty(event.agent_name);
      const score = event.score;
      return {
        ...state,
        activePracticalityAgent: agent,
        transferring: false,
        practicalityEvents: appendToLog(state.practicalityEvents, event),
        legacyScores:
          agent !== null && typeof score === "number" && Number.isFinite(score)
            ? { ...state.legacyScores, [agent]: score }
            : state.legacyScores,
      };
    }
    case "veto": {
      const restart = event.restart_number;
      // Without a usable restart number the veto still means one more run.
      const runNumber =
        typeof restart === "number" && Number.isFinite(restart) ? restart + 1 : state.runNumber + 1;
      return { ...state, vetoShowing: true, runNumber };
    }
    default:
      return null;
  }
}

/**
 * The delayed changes an event arms (each one a run timer). A fast server can finish the run
 * before they fire; they then clear their overlay but never move a finished run's phase back.
 */
export function timersForEvent(event: RunEvent): RunStateTimer[] {
  if (event.type === "practicality_start") {
    return [{ delayMs: TRANSFER_HOLD_MS, apply: afterTransfer }];
  }
  if (event.type === "veto") {
    return [{ delayMs: VETO_OVERLAY_MS, apply: afterVetoOverlay }];
  }
  return [];
}

function afterTransfer(state: AnalysisRunState): AnalysisRunState {
  return state.phase === "done"
    ? { ...state, transferring: false }
    : { ...state, transferring: false, phase: "practicality_voting" };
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
    theoryEvents: emptyLog(),
    syntheses: fresh.syntheses,
    practicalityEvents: emptyLog(),
    legacyScores: fresh.legacyScores,
    aggregatedCount: 0,
    round: 0,
    activePracticalityAgent: null,
  };
}
