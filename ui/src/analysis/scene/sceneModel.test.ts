import { describe, expect, test } from "vitest";
import { logOf } from "../eventLog";
import { initialRunState, type AnalysisPhase } from "../runState";
import {
  briefLine,
  dominanceOf,
  driftChipCount,
  sceneCounts,
  sceneHeadingOf,
  sceneStepOf,
} from "./sceneModel";

describe("scene model", () => {
  test.each<[AnalysisPhase, string, string, string | null]>([
    ["initializing", "theory", "Warming the network", null],
    ["theory_analyzing", "theory", "Theory field", "theory-dominant"],
    ["connectivity_aggregating", "connectivity", "Compression", "connectivity-dominant"],
    ["pass_to_practicality", "practicality", "Transfer", "practicality-dominant"],
    ["practicality_voting", "practicality", "Constraint gate", "practicality-dominant"],
    ["repairing", "practicality", "Repair pass", null],
    ["done", "report", "Report", null],
  ])("%s: step %s, heading %s, dominance %s", (phase, step, heading, dominance) => {
    expect(sceneStepOf(phase)).toBe(step);
    expect(sceneHeadingOf(phase)).toBe(heading);
    expect(dominanceOf({ ...initialRunState(), phase })).toBe(dominance);
  });

  test("the compression hold keeps the connectivity panel dominant after the phase moved on", () => {
    expect(
      dominanceOf({ ...initialRunState(), phase: "pass_to_practicality", connectivityHold: 5 }),
    ).toBe("connectivity-dominant");
  });

  test("a 300-character brief with line breaks shows as one line cut at 180", () => {
    const brief = `  ${"word\n".repeat(60)}`;
    const line = briefLine(brief);
    expect(line).toHaveLength(180);
    expect(line).not.toMatch(/\n/);
    expect(briefLine(" \n ")).toBe("Decision brief pending.");
  });

  test("counts take the larger of names and starts, syntheses and count, starts and votes", () => {
    const counts = sceneCounts({
      ...initialRunState(),
      unitNames: ["a"],
      theoryEvents: logOf([{ type: "theory_unit_started" }, { type: "theory_unit_started" }]),
      aggregatedCount: 4,
      practicalityEvents: logOf([
        { type: "practicality_unit_started" },
        { type: "practicality_unit_complete" },
        { type: "feasibility_score" },
      ]),
    });
    expect(counts).toEqual({ theory: 2, synthesis: 4, validation: 2 });
  });

  test.each([
    [0, 0],
    [2, 2],
    [7, 3],
  ])("aggregated count %i gives %i drift chips", (count, chips) => {
    expect(driftChipCount(count)).toBe(chips);
  });
});
