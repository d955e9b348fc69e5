/** The live state of one analysis run, held by the application root. */

import { emptyLog, type EventLog } from "./eventLog";
import type { AnalysisEvent } from "./stream";

export type AnalysisPhase =
  | "initializing"
  | "theory_analyzing"
  | "connectivity_aggregating"
  | "pass_to_practicality"
  | "practicality_voting"
  | "repairing"
  | "done";

/** One event of the analysis stream, as the run state folds it. */
export type RunEvent = AnalysisEvent;

/** One distinct conclusion of the compression rounds, referred to by id from the gate claims. */
export interface Synthesis {
  id: string;
  title: string | null;
  content: string;
  contributingUnits: string[];
}

export interface AnalysisRunState {
  phase: AnalysisPhase;
  runNumber: number;
  unitNames: readonly string[];
  /** Appended per event without copying the history (see `EventLog`). */
  theoryEvents: EventLog<RunEvent>;
  syntheses: readonly Synthesis[];
  round: number;
  aggregatedCount: number;
  /** Start time (ms) of the compression phase while its minimum dwell holds, else null. */
  connectivityHold: number | null;
  transferring: boolean;
  practicalityEvents: EventLog<RunEvent>;
  legacyScores: Readonly<Record<string, number>>;
  activePracticalityAgent: string | null;
  vetoShowing: boolean;
}

export function initialRunState(): AnalysisRunState {
  return {
    phase: "initializing",
    runNumber: 1,
    unitNames: [],
    theoryEvents: emptyLog(),
    syntheses: [],
    round: 0,
    aggregatedCount: 0,
    connectivityHold: null,
    transferring: false,
    practicalityEvents: emptyLog(),
    legacyScores: {},
    activePracticalityAgent: null,
    vetoShowing: false,
  };
}

/** The phase the theory and connectivity panels and the scene layout show: the hold applied. */
export function displayedPhase(state: Pick<AnalysisRunState, "phase" | "connectivityHold">) {
  return state.connectivityHold !== null ? "connectivity_aggregating" : state.phase;
}
