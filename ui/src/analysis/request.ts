// The body of an analysis request: every key in its fixed order, defaults for
// what the caller leaves out, and the keys that are sent only when set.

export interface AnalysisRequest {
  readonly problem_statement: string;
  /** "simple" (Quick) or "full" (Deep). */
  readonly analysis_mode: string;
  /** "low", "medium" or "high". */
  readonly effort_level: string;
  readonly context_documents: readonly unknown[];
  readonly context_document_texts: readonly string[];
  readonly sufficiency_value: number;
  readonly feasibility_threshold: number;
  readonly max_total_llm_calls?: number;
  readonly max_total_tokens?: number;
  readonly max_wallclock_ms?: number;
  readonly max_repair_iterations: number;
  readonly theory_network_density: number | null;
  readonly enabled_theory_agent_ids: readonly string[];
  readonly enabled_practicality_agent_ids: readonly string[];
  readonly max_veto_restarts: number;
  readonly similarity_threshold: number;
  readonly revision_strength: number;
  readonly practicality_criticality: number;
  readonly category_relevance_threshold: number;
  readonly practicality_relevance_threshold: number;
  readonly max_practicality_units: number;
  readonly use_case_profile?: string;
  readonly decision_type?: string;
}

/** What a caller gives: the brief, and any other key (absent or null means "use the default"). */
export type AnalysisRequestFields = Pick<AnalysisRequest, "problem_statement"> & {
  readonly [Key in Exclude<keyof AnalysisRequest, "problem_statement">]?:
    AnalysisRequest[Key] | null;
};

/** The key with its value, or nothing at all when the value is absent or null. */
function whenSet<Key extends string, Value>(
  key: Key,
  value: Value | null | undefined,
): { [K in Key]?: Value } {
  return value === null || value === undefined ? {} : ({ [key]: value } as { [K in Key]: Value });
}

export function buildAnalysisRequest(fields: AnalysisRequestFields): AnalysisRequest {
  return {
    problem_statement: fields.problem_statement,
    analysis_mode: fields.analysis_mode ?? "simple",
    effort_level: fields.effort_level ?? "medium",
    context_documents: fields.context_documents ?? [],
    context_document_texts: fields.context_document_texts ?? [],
    sufficiency_value: fields.sufficiency_value ?? 1,
    feasibility_threshold: fields.feasibility_threshold ?? 80,
    ...whenSet("max_total_llm_calls", fields.max_total_llm_calls),
    ...whenSet("max_total_tokens", fields.max_total_tokens),
    ...whenSet("max_wallclock_ms", fields.max_wallclock_ms),
    max_repair_iterations: fields.max_repair_iterations ?? 2,
    theory_network_density: fields.theory_network_density ?? null,
    enabled_theory_agent_ids: fields.enabled_theory_agent_ids ?? [],
    enabled_practicality_agent_ids: fields.enabled_practicality_agent_ids ?? [],
    max_veto_restarts: fields.max_veto_restarts ?? 3,
    similarity_threshold: fields.similarity_threshold ?? 0.65,
    revision_strength: fields.revision_strength ?? 0.5,
    practicality_criticality: fields.practicality_criticality ?? 0.5,
    category_relevance_threshold: fields.category_relevance_threshold ?? 0.5,
    practicality_relevance_threshold: fields.practicality_relevance_threshold ?? 0.45,
    max_practicality_units: fields.max_practicality_units ?? 12,
    ...whenSet("use_case_profile", fields.use_case_profile),
    ...whenSet("decision_type", fields.decision_type),
  };
}
