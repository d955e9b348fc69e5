/** The live state of one analysis run, held by the application root. */

import type { AnalysisEvent } from "../analysis/stream";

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
  theoryEvents: readonly RunEvent[];
  syntheses: readonly Synthesis[];
  round: number;
  aggregatedCount: number;
  /** Start time (ms) of the compression phase while its minimum dwell holds, else null. */
  connectivityHold: number | null;
  transferring: boolean;
  practicalityEvents: readonly RunEvent[];
  legacyScores: Readonly<Record<string, number>>;
  activePracticalityAgent: string | null;
  vetoShowing: boolean;
}

export function initialRunState(): AnalysisRunState {
  return {
    phase: "initializing",
    runNumber: 1,
    unitNames: [],
    theoryEvents: [],
    syntheses: [],
    round: 0,
    aggregatedCount: 0,
    connectivityHold: null,
    transferring: false,
    practicalityEvents: [],
    legacyScores: {},
    activePracticalityAgent: null,
    vetoShowing: false,
  };
}
