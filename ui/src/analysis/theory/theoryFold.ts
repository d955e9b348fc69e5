/** How the theory events change the run state: noted unit names and the theory event list. */

import { appendToLog, emptyLog, logOf } from "../eventLog";
import type { AnalysisRunState, RunEvent } from "../runState";

const UNIT_EVENTS = new Set([
  "theory_unit_started",
  "theory_unit_data_reference",
  "theory_unit_thinking_delta",
  "theory_unit_simulation",
  "theory_unit_complete",
]);

/** Adds a non-empty name unless an equal text is already noted. */
function noteName(names: readonly string[], name: unknown): readonly string[] {
  return typeof name !== "string" || name === "" || names.includes(name) ? names : [...names, name];
}

/** The state after a theory event, or null when the event is not one of them. */
export function foldTheoryEvent(state: AnalysisRunState, event: RunEvent): AnalysisRunState | null {
  if (event.type === "initial_solutions_start") {
    return {
      ...state,
      unitNames: [],
      theoryEvents: logOf([event]),
      syntheses: [],
      practicalityEvents: emptyLog(),
    };
  }
  if (UNIT_EVENTS.has(event.type)) {
    return {
      ...state,
      unitNames: noteName(state.unitNames, event.unit_name),
      theoryEvents: appendToLog(state.theoryEvents, event),
    };
  }
  if (event.type === "solution_generated") {
    return {
      ...state,
      unitNames: noteName(state.unitNames, event.agent_name),
      theoryEvents: appendToLog(state.theoryEvents, event),
    };
  }
  return null;
}
