import { describe, expect, it } from "vitest";
import { normalizeAnalysisResult, terminationLabel } from "./result";

const EMPTY_RESULT = {
  recommendations: [],
  vetoed_solutions: [],
  response_visuals: [],
  audit_trail: [],
  debate_rounds: 0,
  veto_restarts: 0,
  theory_units_created: 0,
  total_tokens: 0,
  duration_ms: 0,
  termination_reason: "",
  budget_usage: {
    llm_calls: 0,
    input_tokens: 0,
    output_tokens: 0,
    total_tokens: 0,
    wallclock_ms: 0,
  },
  mode_used: "simple",
  repair_stats: {
    recommendations_repaired: 0,
    recommendations_recovered: 0,
    recommendations_failed_after_repairs: 0,
    total_repair_iterations: 0,
  },
};

describe("normalizeAnalysisResult", () => {
  it.each([undefined, null, "text", 42, [], {}])("gives every default for %j", (output) => {
    expect(normalizeAnalysisResult(output)).toEqual(EMPTY_RESULT);
    expect("id" in normalizeAnalysisResult(output)).toBe(false);
  });

  it("replaces missing, false-like and mistyped fields and keeps good ones", () => {
    const result = normalizeAnalysisResult({
      id: "run-7",
      recommendations: [{ id: "r1", title: "Go" }, "stray", null],
      vetoed_solutions: { not: "a list" },
      response_visuals: "chart",
      audit_trail: [{ event_type: "dynamic_units_created", details: {} }],
      debate_rounds: 3,
      veto_restarts: "2",
      theory_units_created: Number.NaN,
      total_tokens: 1200,
      duration_ms: false,
      termination_reason: "completed_with_repairs",
      budget_usage: { llm_calls: 9, total_tokens: "many" },
      mode_used: "",
      repair_stats: null,
      extra_field: { kept: true },
    });
    expect(result).toEqual({
      ...EMPTY_RESULT,
      id: "run-7",
      recommendations: [{ id: "r1", title: "Go" }],
      audit_trail: [{ event_type: "dynamic_units_created", details: {} }],
      debate_rounds: 3,
      total_tokens: 1200,
      termination_reason: "completed_with_repairs",
      budget_usage: { ...EMPTY_RESULT.budget_usage, llm_calls: 9 },
      extra_field: { kept: true },
    });
  });

  it.each([
    ["", false],
    [5, false],
    ["a", true],
  ])("keeps the id %j: %s", (id, kept) => {
    expect("id" in normalizeAnalysisResult({ id })).toBe(kept);
  });
});

describe("terminationLabel", () => {
  it.each([
    ["simple_completed", "Completed (simple mode)"],
    ["sufficiency_reached", "Sufficiency target reached"],
    ["max_rounds_reached", "Maximum debate rounds reached"],
    ["stagnation_early_stop", "Stopped early (stagnation detected)"],
    ["budget_exhausted", "Budget exhausted"],
    ["completed_with_repairs", "Completed with repairs"],
    ["completed_unvalidated", "Completed - validation incomplete"],
    ["global_restart_exhausted", "Global restart limit reached"],
    ["validation_error", "Validation error"],
    ["something_new", "something_new"],
    ["", ""],
    ["toString", "toString"],
  ])("%j reads %j", (reason, label) => {
    expect(terminationLabel(reason)).toBe(label);
  });
});
