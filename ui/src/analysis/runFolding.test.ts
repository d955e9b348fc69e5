import { describe, expect, test } from "vitest";
import { appendToLog, emptyLog, logItems, logOf } from "./eventLog";
import { applyRunEvent, stepRunEvent } from "./runEvents";
import { displayedPhase, initialRunState, type AnalysisRunState, type RunEvent } from "./runState";

function fold(events: RunEvent[], start: AnalysisRunState = initialRunState()) {
  return events.reduce((state, event) => applyRunEvent(state, event), start);
}

describe("event log", () => {
  test("appending to the newest snapshot shares the array; an older snapshot stays exact", () => {
    const a = appendToLog(emptyLog<number>(), 1);
    const b = appendToLog(a, 2);
    expect(b.shared).toBe(a.shared);
    expect(logItems(a)).toEqual([1]);
    const c = appendToLog(a, 3);
    expect(logItems(c)).toEqual([1, 3]);
    expect(logItems(b)).toEqual([1, 2]);
    expect(logItems(logOf([7]))).toEqual([7]);
    expect(logItems(emptyLog())).toEqual([]);
  });
});

describe("theory folding", () => {
  test("unit events note names once, in first-seen order, and are appended", () => {
    const state = fold([
      { type: "theory_unit_started", unit_id: "u1", unit_name: "Porter" },
      { type: "theory_unit_thinking_delta", unit_id: "u1", unit_name: "Porter", delta: "a" },
      { type: "theory_unit_data_reference", unit_id: "u2", unit_name: "" },
      { type: "solution_generated", unit_id: "u2", agent_name: "SWOT" },
      { type: "solution_generated", agent_name: 4 },
      { type: "units_created", unit_name: "ignored" },
    ]);
    expect(state.unitNames).toEqual(["Porter", "SWOT"]);
    expect(logItems(state.theoryEvents).map((event) => event.type)).toEqual([
      "theory_unit_started",
      "theory_unit_thinking_delta",
      "theory_unit_data_reference",
      "solution_generated",
      "solution_generated",
    ]);
    expect(state.phase).toBe("theory_analyzing");
  });

  test("initial_solutions_start starts a fresh pass: names, syntheses and gate events go", () => {
    const state = fold([
      { type: "theory_unit_started", unit_id: "u1", unit_name: "Porter" },
      { type: "connectivity_aggregated", syntheses: [{ content: "x" }] },
      { type: "pass_to_practicality" },
      { type: "initial_solutions_start" },
    ]);
    expect(state.unitNames).toEqual([]);
    expect(logItems(state.theoryEvents)).toEqual([{ type: "initial_solutions_start" }]);
    expect(state.syntheses).toEqual([]);
    expect(state.practicalityEvents.length).toBe(0);
    expect(state.phase).toBe("theory_analyzing");
  });
});

describe("round folding", () => {
  test("syntheses: non-objects skipped, empty content dropped, ids by position among objects", () => {
    const state = fold([
      {
        type: "connectivity_aggregated",
        aggregated_count: 3,
        syntheses: [
          "not an object",
          { title: "no content" },
          { content: "x", contributing_units: ["u1", 3, " "] },
        ],
      },
    ]);
    expect(state.aggregatedCount).toBe(3);
    expect(state.syntheses).toEqual([
      { id: "synthesis-2", title: null, content: "x", contributingUnits: ["u1"] },
    ]);
    expect(fold([{ type: "connectivity_aggregated", syntheses: "nope" }]).syntheses).toEqual([]);
    expect(
      fold([
        { type: "connectivity_aggregated", syntheses: [{ id: "s9", title: "T", content: "c" }] },
      ]).syntheses[0],
    ).toMatchObject({ id: "s9", title: "T" });
  });

  test.each<[string, number, number | null]>([
    ["leaving after 50 ms holds for the remaining 350 ms", 50, 350],
    ["leaving after 400 ms ends the hold at once", 400, null],
  ])("compression hold: %s", (_name, leaveAt, remaining) => {
    const entered = stepRunEvent(initialRunState(), { type: "round_start", round: 1 }, 1000);
    expect(entered.state.connectivityHold).toBe(1000);
    expect(entered.holdTimer).toBe("cancel");
    const left = stepRunEvent(entered.state, { type: "pass_to_practicality" }, 1000 + leaveAt);
    expect(left.state.phase).toBe("pass_to_practicality");
    if (remaining === null) {
      expect(left.state.connectivityHold).toBeNull();
      expect(displayedPhase(left.state)).toBe("pass_to_practicality");
      expect(left.holdTimer).toBeNull();
    } else {
      expect(displayedPhase(left.state)).toBe("connectivity_aggregating");
      const timer = left.holdTimer;
      if (timer === null || timer === "cancel") throw new Error("expected a hold-end timer");
      expect(timer.delayMs).toBe(remaining);
      expect(displayedPhase(timer.apply(left.state))).toBe("pass_to_practicality");
    }
  });

  test("a later round in the same compression phase keeps the hold's start", () => {
    const first = stepRunEvent(initialRunState(), { type: "round_start", round: 1 }, 10);
    const second = stepRunEvent(first.state, { type: "monitor_aggregating", round: 2 }, 300);
    expect(second.state.connectivityHold).toBe(10);
    expect(second.holdTimer).toBeNull();
  });
});

describe("practicality folding", () => {
  test("practicality_start replaces the list and clears scores and the active agent", () => {
    const state = fold([
      { type: "pass_to_practicality" },
      { type: "feasibility_score", agent_name: "Cash", score: 61 },
      { type: "practicality_start" },
    ]);
    expect(logItems(state.practicalityEvents)).toEqual([{ type: "practicality_start" }]);
    expect(state).toMatchObject({
      legacyScores: {},
      activePracticalityAgent: null,
      transferring: true,
      phase: "pass_to_practicality",
    });
  });

  test("votes set the active agent, record legacy scores and end the transfer", () => {
    const state = fold([
      { type: "practicality_start" },
      { type: "practicality_unit_started", agent_name: "Legal" },
      { type: "practicality_unit_complete", agent_name: "" },
      { type: "feasibility_score", agent_name: "Cash", score: 61.5 },
      { type: "feasibility_score", agent_name: "Ops", score: "70" },
      { type: "practicality_units_selected", selected_agent_ids: ["a"] },
    ]);
    expect(state.activePracticalityAgent).toBe("Ops");
    expect(state.legacyScores).toEqual({ Cash: 61.5 });
    expect(state.transferring).toBe(false);
    expect(state.phase).toBe("practicality_voting");
    expect(state.practicalityEvents.length).toBe(6);
  });

  test("repair events move to repairing; repair_iteration changes nothing", () => {
    const voting = fold([{ type: "feasibility_score", score: 1 }]);
    expect(applyRunEvent(voting, { type: "repair_iteration" })).toBe(voting);
    expect(applyRunEvent(voting, { type: "repair_start" }).phase).toBe("repairing");
    expect(applyRunEvent(voting, { type: "repair_phase_start" }).phase).toBe("repairing");
  });
});
