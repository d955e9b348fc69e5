import { describe, expect, test } from "vitest";
import {
  DEFAULT_DENSITY_BOUNDS,
  automaticValues,
  canStart,
  clearedInputs,
  defaultInputs,
  effectiveValues,
  requestFieldsFromInputs,
  type AnalysisInputs,
} from "./runInputs";

function inputs(changes: Partial<AnalysisInputs> = {}): AnalysisInputs {
  return { ...defaultInputs(), ...changes };
}

describe("automatic and effective values", () => {
  test("fresh defaults without a theory summary", () => {
    expect(effectiveValues(inputs(), null, DEFAULT_DENSITY_BOUNDS)).toEqual({
      conclusionTarget: 1,
      validationThreshold: 60,
      knowledgeDensity: 12000,
      frameworkRelevance: 0.45,
    });
  });

  test.each([
    ["simple", "low", 1, 50, 0.3],
    ["simple", "high", 1, 70, 0.6],
    ["full", "low", 2, 50, 0.3],
    ["full", "medium", 2, 60, 0.45],
    ["full", "high", 3, 70, 0.6],
  ] as const)("%s / %s", (mode, effort, target, threshold, relevance) => {
    const values = automaticValues(mode, effort, null, DEFAULT_DENSITY_BOUNDS);
    expect([
      values.conclusionTarget,
      values.validationThreshold,
      values.frameworkRelevance,
    ]).toEqual([target, threshold, relevance]);
  });

  test.each([
    [
      "90000 tokens in 3 categories",
      { total_tokens: 90000, total_categories: 3 },
      { min: 1000, max: 50000 },
      36000,
    ],
    [
      "capped by a low maximum",
      { total_tokens: 90000, total_categories: 3 },
      { min: 500, max: 20000 },
      20000,
    ],
    [
      "raised to the minimum",
      { total_tokens: 100, total_categories: 1 },
      { min: 1000, max: 50000 },
      1000,
    ],
    [
      "crossed bounds: the maximum wins",
      { total_tokens: 100, total_categories: 1 },
      { min: 9000, max: 5000 },
      5000,
    ],
    [
      "zero categories count as one",
      { total_tokens: 1000, total_categories: 0 },
      { min: 500, max: 50000 },
      1200,
    ],
    ["missing values use the fallbacks", {}, { min: 1000, max: 50000 }, 12000],
  ])("knowledge density: %s", (_name, summary, bounds, expected) => {
    expect(automaticValues("simple", "medium", summary, bounds).knowledgeDensity).toBe(expected);
  });

  test("manual values win while their flag is off", () => {
    const values = effectiveValues(
      inputs({
        validationThreshold: { auto: false, manual: 85 },
        frameworkRelevance: { auto: false, manual: 0.2 },
      }),
      null,
      DEFAULT_DENSITY_BOUNDS,
    );
    expect(values.validationThreshold).toBe(85);
    expect(values.frameworkRelevance).toBe(0.2);
  });
});

describe("requestFieldsFromInputs", () => {
  test("defaults map onto a Quick request with automatic density", () => {
    const fields = requestFieldsFromInputs(
      inputs({ problemStatement: " Brief " }),
      [],
      null,
      DEFAULT_DENSITY_BOUNDS,
    );
    expect(fields).toMatchObject({
      problem_statement: " Brief ",
      analysis_mode: "simple",
      effort_level: "medium",
      context_document_texts: [],
      sufficiency_value: 1,
      feasibility_threshold: 60,
      theory_network_density: 12000,
      enabled_theory_agent_ids: [],
      max_veto_restarts: 0,
      category_relevance_threshold: 0.45,
      practicality_relevance_threshold: 0.45,
      max_practicality_units: 12,
      use_case_profile: null,
      decision_type: null,
    });
  });

  test("Deep, hand-picked coverage, context and choices", () => {
    const fields = requestFieldsFromInputs(
      inputs({
        mode: "full",
        effort: "high",
        automaticCoverage: false,
        selectedTheoryAgentIds: ["t1"],
        selectedPracticalityAgentIds: ["p2"],
        pastedContext: "  notes  ",
        decisionType: "pricing",
      }),
      ["saved one", ""],
      null,
      DEFAULT_DENSITY_BOUNDS,
    );
    expect(fields).toMatchObject({
      sufficiency_value: 3,
      feasibility_threshold: 70,
      theory_network_density: null,
      enabled_theory_agent_ids: ["t1"],
      enabled_practicality_agent_ids: ["p2"],
      max_veto_restarts: 1,
      context_document_texts: ["saved one", "notes"],
      decision_type: "pricing",
      use_case_profile: null,
    });
  });

  test("blank pasted context is left out", () => {
    expect(
      requestFieldsFromInputs(inputs({ pastedContext: " \n " }), [], null, DEFAULT_DENSITY_BOUNDS)
        .context_document_texts,
    ).toEqual([]);
  });
});

describe("canStart", () => {
  test.each<[string, Partial<AnalysisInputs>, boolean, string[], boolean]>([
    ["brief, connected, automatic coverage", { problemStatement: "x" }, true, [], true],
    ["blank brief", { problemStatement: "  \n" }, true, [], false],
    ["not connected", { problemStatement: "x" }, false, [], false],
    [
      "manual coverage, nothing ticked",
      { problemStatement: "x", automaticCoverage: false },
      true,
      ["t1"],
      false,
    ],
    [
      "manual coverage with a published agent ticked",
      { problemStatement: "x", automaticCoverage: false, selectedTheoryAgentIds: ["t1"] },
      true,
      ["t1"],
      true,
    ],
    [
      "manual coverage with a stale tick",
      { problemStatement: "x", automaticCoverage: false, selectedTheoryAgentIds: ["gone"] },
      true,
      ["t1"],
      false,
    ],
    [
      "manual coverage with a decision type",
      { problemStatement: "x", automaticCoverage: false, decisionType: "pricing" },
      true,
      [],
      true,
    ],
  ])("%s", (_name, changes, connected, theoryIds, expected) => {
    expect(canStart(inputs(changes), connected, theoryIds)).toBe(expected);
  });
});

test("a workspace reset keeps mode, effort and parameters", () => {
  const before = inputs({
    problemStatement: "x",
    pastedContext: "y",
    mode: "full",
    effort: "high",
    selectedTheoryAgentIds: ["t"],
    contextPanelOpen: true,
    advancedOpen: true,
    decisionType: "pricing",
    validationThreshold: { auto: false, manual: 90 },
  });
  expect(clearedInputs(before)).toEqual({
    ...before,
    problemStatement: "",
    pastedContext: "",
    selectedTheoryAgentIds: [],
    contextPanelOpen: false,
    advancedOpen: false,
  });
});
