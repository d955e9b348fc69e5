/** How the events of the analysis stream move the run state: phases, each network's folding, timers. */

import {
  foldPracticalityEvent,
  timersForEvent,
  type RunStateTimer,
} from "./practicality/practicalityFold";
import { foldRoundEvent, holdChange, type HoldChange } from "./rounds/roundsFold";
import type { AnalysisPhase, AnalysisRunState, RunEvent } from "./runState";
import { foldTheoryEvent } from "./theory/theoryFold";

export { TRANSFER_HOLD_MS, VETO_OVERLAY_MS, timersForEvent } from "./practicality/practicalityFold";
export type { RunStateTimer } from "./practicality/practicalityFold";
export { COMPRESSION_HOLD_MS } from "./rounds/roundsFold";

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

/** One folded event: the new state, the run timers it arms and what happens to the compression hold. */
export interface RunStep {
  state: AnalysisRunState;
  timers: RunStateTimer[];
  /** A pending end of the hold, or "cancel" when a new hold started, or null. */
  holdTimer: RunStateTimer | "cancel" | null;
}

function withHold(state: AnalysisRunState, change: HoldChange): RunStep {
  switch (change.kind) {
    case "start":
      return { state: { ...state, connectivityHold: change.at }, timers: [], holdTimer: "cancel" };
    case "end":
      return { state: { ...state, connectivityHold: null }, timers: [], holdTimer: null };
    case "endAfter": {
      const { startedAt } = change;
      return {
        state,
        timers: [],
        holdTimer: {
          delayMs: change.delayMs,
          apply: (current) =>
            current.connectivityHold === startedAt
              ? { ...current, connectivityHold: null }
              : current,
        },
      };
    }
    case "none":
      return { state, timers: [], holdTimer: null };
  }
}

/** Folds one event at time `now` (ms). The state is the same object when nothing changes. */
export function stepRunEvent(state: AnalysisRunState, event: RunEvent, now: number): RunStep {
  const phase = phaseAfterEvent(state.phase, event.type);
  const moved = phase === state.phase ? state : { ...state, phase };
  const folded =
    foldTheoryEvent(moved, event) ??
    foldRoundEvent(moved, event) ??
    foldPracticalityEvent(moved, event) ??
    moved;
  const step = withHold(folded, holdChange(state.phase, phase, state.connectivityHold, now));
  step.timers = timersForEvent(event);
  return step;
}

/** Moves the run to a phase outside any event (the end of a run by a failure or refusal). */
export function stepToPhase(state: AnalysisRunState, phase: AnalysisPhase, now: number): RunStep {
  const moved = phase === state.phase ? state : { ...state, phase };
  return withHold(moved, holdChange(state.phase, phase, state.connectivityHold, now));
}

/** The state after one event (timers and a delayed hold end left aside). */
export function applyRunEvent(state: AnalysisRunState, event: RunEvent, now = 0): AnalysisRunState {
  return stepRunEvent(state, event, now).state;
}
