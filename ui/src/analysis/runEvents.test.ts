import { describe, expect, test } from "vitest";
import { applyRunEvent, phaseAfterEvent, timersForEvent } from "./runEvents";
import { initialRunState, type AnalysisPhase } from "./runState";

describe("phase table", () => {
  test.each<[string, AnalysisPhase]>([
    ["debate_start", "theory_analyzing"],
    ["initial_solutions_start", "theory_analyzing"],
    ["theory_unit_started", "theory_analyzing"],
    ["round_start", "connectivity_aggregating"],
    ["connectivity_aggregating", "connectivity_aggregating"],
    ["monitor_aggregating", "connectivity_aggregating"],
    ["pass_to_practicality", "pass_to_practicality"],
    ["practicality_start", "pass_to_practicality"],
    ["practicality_unit_started", "practicality_voting"],
    ["practicality_unit_complete", "practicality_voting"],
    ["feasibility_score", "practicality_voting"],
    ["repair_phase_start", "repairing"],
    ["repair_start", "repairing"],
    ["error", "done"],
    ["complete", "done"],
  ])("%s moves to %s", (type, phase) => {
    expect(phaseAfterEvent("initializing", type)).toBe(phase);
  });

  test.each([
    "veto",
    "units_created",
    "theory_unit_thinking_delta",
    "round_complete",
    "termination",
    "repair_iteration",
    "made_up",
  ])("%s leaves the phase alone", (type) => {
    expect(phaseAfterEvent("repairing", type)).toBe("repairing");
  });

  test("there is no ordering check: a late event moves the phase back", () => {
    expect(phaseAfterEvent("practicality_voting", "theory_unit_started")).toBe("theory_analyzing");
  });
});

describe("applyRunEvent", () => {
  test("an event without effect returns the same state", () => {
    const state = initialRunState();
    expect(applyRunEvent(state, { type: "units_created" })).toBe(state);
  });

  test("round events take round and count as sent, mistyped values as 0", () => {
    let state = applyRunEvent(initialRunState(), {
      type: "round_start",
      round: 2,
      aggregated_count: 5,
    });
    expect(state).toMatchObject({
      phase: "connectivity_aggregating",
      round: 2,
      aggregatedCount: 5,
    });
    state = applyRunEvent(state, { type: "round_complete", aggregated_count: 3 });
    expect(state).toMatchObject({ round: 2, aggregatedCount: 3 });
    state = applyRunEvent(state, {
      type: "monitor_aggregating",
      round: "4",
      aggregated_count: null,
    });
    expect(state).toMatchObject({ round: 0, aggregatedCount: 0 });
  });

  test("the hand-over switches the transfer flag on, the first vote switches it off", () => {
    let state = applyRunEvent(initialRunState(), { type: "pass_to_practicality" });
    expect(state.transferring).toBe(true);
    state = applyRunEvent(state, { type: "feasibility_score", score: 70 });
    expect(state).toMatchObject({ transferring: false, phase: "practicality_voting" });
  });

  test.each([
    [{ restart_number: 1 }, 2],
    [{ restart_number: 0 }, 1],
    [{}, 2],
    [{ restart_number: "x" }, 2],
  ])("veto %j gives run number %i", (fields, runNumber) => {
    const state = applyRunEvent(
      { ...initialRunState(), phase: "repairing" },
      { type: "veto", ...fields },
    );
    expect(state).toMatchObject({ vetoShowing: true, runNumber, phase: "repairing" });
  });

  test("only practicality_start and veto arm timers", () => {
    expect(timersForEvent({ type: "practicality_start" }).map((t) => t.delayMs)).toEqual([4500]);
    expect(timersForEvent({ type: "veto" }).map((t) => t.delayMs)).toEqual([3500]);
    expect(timersForEvent({ type: "complete" })).toEqual([]);
  });

  test.each(["practicality_start", "veto"])(
    "a %s timer firing after the run ended clears its overlay but keeps the phase done",
    (type) => {
      const [timer] = timersForEvent({ type });
      const ended = {
        ...initialRunState(),
        phase: "done" as const,
        transferring: true,
        vetoShowing: true,
        round: 2,
      };
      const after = timer.apply(ended);
      expect(after.phase).toBe("done");
      expect(after.round).toBe(2);
      expect(type === "veto" ? after.vetoShowing : after.transferring).toBe(false);
    },
  );
});
