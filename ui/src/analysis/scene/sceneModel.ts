/** What the analysis scene derives from the run state: step, heading, counts and dominance. */

import { logItems } from "../eventLog";
import type { AnalysisPhase, AnalysisRunState } from "../runState";
import { displayedPhase } from "../runState";
import { foldTheoryLog } from "../theory/unitFold";

export type SceneStep = "theory" | "connectivity" | "practicality" | "report";

export const SCENE_STEPS: readonly { step: SceneStep; label: string }[] = [
  { step: "theory", label: "Theory" },
  { step: "connectivity", label: "Synthesis" },
  { step: "practicality", label: "Practicality" },
  { step: "report", label: "Report" },
];

const PHASE_SCENE: Readonly<Record<AnalysisPhase, { step: SceneStep; heading: string }>> = {
  initializing: { step: "theory", heading: "Warming the network" },
  theory_analyzing: { step: "theory", heading: "Theory field" },
  connectivity_aggregating: { step: "connectivity", heading: "Compression" },
  pass_to_practicality: { step: "practicality", heading: "Transfer" },
  practicality_voting: { step: "practicality", heading: "Constraint gate" },
  repairing: { step: "practicality", heading: "Repair pass" },
  done: { step: "report", heading: "Report" },
};

export function sceneStepOf(phase: AnalysisPhase): SceneStep {
  return PHASE_SCENE[phase].step;
}

export function sceneHeadingOf(phase: AnalysisPhase): string {
  return PHASE_SCENE[phase].heading;
}

/** The brief on one line, at most 180 characters. */
export function briefLine(problemStatement: string): string {
  const line = problemStatement.trim().replace(/\s+/g, " ").slice(0, 180);
  return line || "Decision brief pending.";
}

export interface SceneCounts {
  theory: number;
  synthesis: number;
  validation: number;
}

function countOfType(events: readonly { type: string }[], types: readonly string[]): number {
  let count = 0;
  for (const event of events) if (types.includes(event.type)) count += 1;
  return count;
}

export function sceneCounts(state: AnalysisRunState): SceneCounts {
  const practicality = logItems(state.practicalityEvents);
  return {
    theory: Math.max(
      state.unitNames.length,
      // Counted as the units are folded: the events need not be walked per render.
      foldTheoryLog(state.theoryEvents, state.unitNames, "first").startedCount,
    ),
    synthesis: Math.max(state.syntheses.length, state.aggregatedCount),
    validation: Math.max(
      countOfType(practicality, ["practicality_unit_started"]),
      countOfType(practicality, ["practicality_unit_complete", "feasibility_score"]),
    ),
  };
}

export type Dominance = "theory-dominant" | "connectivity-dominant" | "practicality-dominant";

export function dominanceOf(state: AnalysisRunState): Dominance | null {
  if (state.phase === "theory_analyzing") return "theory-dominant";
  if (displayedPhase(state) === "connectivity_aggregating") return "connectivity-dominant";
  if (state.phase === "pass_to_practicality" || state.phase === "practicality_voting") {
    return "practicality-dominant";
  }
  return null;
}

/** Solution chips drifting over to the practicality network: one per conclusion, at most 3. */
export function driftChipCount(aggregatedCount: number): number {
  return Math.max(0, Math.min(aggregatedCount, 3));
}

/** Where the drifting chips start and how far they travel, in pixels of the window. */
export interface DriftPath {
  fromX: number;
  fromY: number;
  dx: number;
  dy: number;
}

type Box = Pick<DOMRect, "left" | "top" | "width" | "height">;

const centre = (box: Box) => ({ x: box.left + box.width / 2, y: box.top + box.height / 2 });

/** From the middle of the connectivity panel (the syntheses) to the middle of the practicality panel. */
export function driftPath(source: Box, target: Box): DriftPath {
  const from = centre(source);
  const to = centre(target);
  return { fromX: from.x, fromY: from.y, dx: to.x - from.x, dy: to.y - from.y };
}
