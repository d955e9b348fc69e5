import { describe, expect, it } from "vitest";
import { buildAnalysisRequest } from "./request";

const KEY_ORDER = [
  "problem_statement",
  "analysis_mode",
  "effort_level",
  "context_documents",
  "context_document_texts",
  "sufficiency_value",
  "feasibility_threshold",
  "max_total_llm_calls",
  "max_total_tokens",
  "max_wallclock_ms",
  "max_repair_iterations",
  "theory_network_density",
  "enabled_theory_agent_ids",
  "enabled_practicality_agent_ids",
  "max_veto_restarts",
  "similarity_threshold",
  "revision_strength",
  "practicality_criticality",
  "category_relevance_threshold",
  "practicality_relevance_threshold",
  "max_practicality_units",
  "use_case_profile",
  "decision_type",
];

describe("buildAnalysisRequest", () => {
  it("fills every default and leaves out the keys that are only sent when set", () => {
    expect(JSON.stringify(buildAnalysisRequest({ problem_statement: "Enter Spain?" }))).toBe(
      JSON.stringify({
        problem_statement: "Enter Spain?",
        analysis_mode: "simple",
        effort_level: "medium",
        context_documents: [],
        context_document_texts: [],
        sufficiency_value: 1,
        feasibility_threshold: 80,
        max_repair_iterations: 2,
        theory_network_density: null,
        enabled_theory_agent_ids: [],
        enabled_practicality_agent_ids: [],
        max_veto_restarts: 3,
        similarity_threshold: 0.65,
        revision_strength: 0.5,
        practicality_criticality: 0.5,
        category_relevance_threshold: 0.5,
        practicality_relevance_threshold: 0.45,
        max_practicality_units: 12,
      }),
    );
  });

  it("treats null like absent", () => {
    const request = buildAnalysisRequest({
      problem_statement: "p",
      analysis_mode: null,
      max_repair_iterations: null,
      theory_network_density: null,
      use_case_profile: null,
      decision_type: null,
      max_total_tokens: null,
    });
    expect(request.analysis_mode).toBe("simple");
    expect(request.max_repair_iterations).toBe(2);
    expect(JSON.parse(JSON.stringify(request))).toHaveProperty("theory_network_density", null);
    expect(Object.keys(request)).not.toContain("use_case_profile");
    expect(Object.keys(request)).not.toContain("decision_type");
    expect(Object.keys(request)).not.toContain("max_total_tokens");
  });

  it("keeps every given value in the fixed key order, zero and empty text included", () => {
    const request = buildAnalysisRequest({
      decision_type: "",
      use_case_profile: "market_entry",
      max_practicality_units: 0,
      practicality_relevance_threshold: 0,
      category_relevance_threshold: 0.9,
      practicality_criticality: 1,
      revision_strength: 0.1,
      similarity_threshold: 0.8,
      max_veto_restarts: 0,
      enabled_practicality_agent_ids: ["p1"],
      enabled_theory_agent_ids: ["t1", "t2"],
      theory_network_density: 0,
      max_repair_iterations: 5,
      max_wallclock_ms: 0,
      max_total_tokens: 100000,
      max_total_llm_calls: 40,
      feasibility_threshold: 1,
      sufficiency_value: 0,
      context_document_texts: ["saved", ""],
      context_documents: [],
      effort_level: "high",
      analysis_mode: "full",
      problem_statement: "",
    });
    expect(Object.keys(request)).toEqual(KEY_ORDER);
    expect(request).toMatchObject({
      decision_type: "",
      max_practicality_units: 0,
      theory_network_density: 0,
      max_wallclock_ms: 0,
      sufficiency_value: 0,
      max_veto_restarts: 0,
      analysis_mode: "full",
      context_document_texts: ["saved", ""],
    });
  });
});
