/** How the compression-round events change the run state, and the compression hold. */

import { isObject, objectList, textList } from "../eventFields";
import type { AnalysisPhase, AnalysisRunState, RunEvent, Synthesis } from "../runState";

/** The compression view stays on screen at least this long, even when the next phase follows at once. */
export const COMPRESSION_HOLD_MS = 400;

/** Counters are taken as sent; a missing or mistyped value counts as 0. */
function count(value: unknown): number {
  return typeof value === "number" && Number.isFinite(value) ? value : 0;
}

/** The syntheses of a "connectivity_aggregated" list; those without content are dropped. */
export function synthesesFrom(list: unknown): Synthesis[] {
  return objectList(list)
    .map((item, index) => ({
      id: typeof item.id === "string" ? item.id : `synthesis-${index + 1}`,
      title: typeof item.title === "string" ? item.title : null,
      content: typeof item.content === "string" ? item.content : "",
      contributingUnits: textList(item.contributing_units),
    }))
    .filter((synthesis) => synthesis.content !== "");
}

/** The state after a round event, or null when the event is not one of them. */
export function foldRoundEvent(state: AnalysisRunState, event: RunEvent): AnalysisRunState | null {
  switch (event.type) {
    case "round_start":
    case "connectivity_aggregating":
    case "monitor_aggregating":
      return {
        ...state,
        round: count(event.round),
        aggregatedCount: count(event.aggregated_count),
      };
    case "round_complete":
      return { ...state, aggregatedCount: count(event.aggregated_count) };
    case "connectivity_aggregated":
      return {
        ...state,
        aggregatedCount: count(event.aggregated_count),
        syntheses: isObject(event) ? synthesesFrom(event.syntheses) : [],
      };
    default:
      return null;
  }
}

/** What a phase change does to the hold: nothing, start it, end it now, or end it later. */
export type HoldChange =
  | { kind: "none" }
  | { kind: "start"; at: number }
  | { kind: "end" }
  | { kind: "endAfter"; delayMs: number; startedAt: number };

export function holdChange(
  before: AnalysisPhase,
  after: AnalysisPhase,
  holdStart: number | null,
  now: number,
): HoldChange {
  if (after === "connectivity_aggregating") {
    return before === "connectivity_aggregating" ? { kind: "none" } : { kind: "start", at: now };
  }
  if (before === after || holdStart === null) return { kind: "none" };
  const elapsed = now - holdStart;
  return elapsed >= COMPRESSION_HOLD_MS
    ? { kind: "end" }
    : { kind: "endAfter", delayMs: COMPRESSION_HOLD_MS - elapsed, startedAt: holdStart };
}
