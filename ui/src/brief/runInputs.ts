/** The analysis inputs the root owns: defaults, automatic values and the request mapping. */

export type AnalysisMode = "simple" | "full";
export type EffortLevel = "low" | "medium" | "high";

export const RUN_LABELS: Readonly<Record<AnalysisMode, string>> = { simple: "Quick", full: "Deep" };

/** A parameter that is either chosen automatically or set by hand. */
export interface AutoParameter {
  auto: boolean;
  manual: number;
}

export interface AnalysisInputs {
  problemStatement: string;
  mode: AnalysisMode;
  effort: EffortLevel;
  conclusionTarget: AutoParameter;
  validationThreshold: AutoParameter;
  knowledgeDensity: AutoParameter;
  frameworkRelevance: AutoParameter;
  /** "Dynamic density mode": the server picks the frameworks. */
  automaticCoverage: boolean;
  similarityThreshold: number;
  revisionStrength: number;
  validationStrictness: number;
  useCaseProfile: string;
  decisionType: string;
  selectedTheoryAgentIds: readonly string[];
  selectedPracticalityAgentIds: readonly string[];
  pastedContext: string;
  contextPanelOpen: boolean;
  advancedOpen: boolean;
}

export interface DensityBoundsRange {
  min: number;
  max: number;
}

export const DEFAULT_DENSITY_BOUNDS: DensityBoundsRange = { min: 1000, max: 50000 };

export function defaultInputs(): AnalysisInputs {
  return {
    problemStatement: "",
    mode: "simple",
    effort: "medium",
    conclusionTarget: { auto: true, manual: 2 },
    validationThreshold: { auto: true, manual: 60 },
    knowledgeDensity: { auto: true, manual: 8000 },
    frameworkRelevance: { auto: true, manual: 0.5 },
    automaticCoverage: true,
    similarityThreshold: 0.65,
    revisionStrength: 0.5,
    validationStrictness: 0.5,
    useCaseProfile: "",
    decisionType: "",
    selectedTheoryAgentIds: [],
    selectedPracticalityAgentIds: [],
    pastedContext: "",
    contextPanelOpen: false,
    advancedOpen: false,
  };
}

/** What a workspace reset clears; mode, effort, parameters and choices stay. */
export function clearedInputs(inputs: AnalysisInputs): AnalysisInputs {
  return {
    ...inputs,
    problemStatement: "",
    pastedContext: "",
    selectedTheoryAgentIds: [],
    selectedPracticalityAgentIds: [],
    contextPanelOpen: false,
    advancedOpen: false,
  };
}

const THRESHOLD_BY_EFFORT: Readonly<Record<EffortLevel, number>> = {
  low: 50,
  medium: 60,
  high: 70,
};
const RELEVANCE_BY_EFFORT: Readonly<Record<EffortLevel, number>> = {
  low: 0.3,
  medium: 0.45,
  high: 0.6,
};

export interface TheorySummaryTotals {
  total_tokens?: unknown;
  total_categories?: unknown;
}

function finiteNumber(value: unknown): number | null {
  return typeof value === "number" && Number.isFinite(value) ? value : null;
}

export interface AutomaticValues {
  conclusionTarget: number;
  validationThreshold: number;
  knowledgeDensity: number;
  frameworkRelevance: number;
}

export function automaticValues(
  mode: AnalysisMode,
  effort: EffortLevel,
  summary: TheorySummaryTotals | null,
  bounds: DensityBoundsRange,
): AutomaticValues {
  const tokens = finiteNumber(summary?.total_tokens) ?? 50000;
  const categories = Math.max(1, finiteNumber(summary?.total_categories) ?? 5);
  const density = Math.round((tokens / categories) * 1.2);
  return {
    conclusionTarget: mode === "full" ? (effort === "high" ? 3 : 2) : 1,
    validationThreshold: THRESHOLD_BY_EFFORT[effort],
    // Raised to the minimum first, then lowered to the maximum: the maximum wins when they cross.
    knowledgeDensity: Math.min(Math.max(density, bounds.min), bounds.max),
    frameworkRelevance: RELEVANCE_BY_EFFORT[effort],
  };
}

function effective(parameter: AutoParameter, automatic: number): number {
  return parameter.auto ? automatic : parameter.manual;
}

export type EffectiveValues = AutomaticValues;

export function effectiveValues(
  inputs: AnalysisInputs,
  summary: TheorySummaryTotals | null,
  bounds: DensityBoundsRange,
): EffectiveValues {
  const automatic = automaticValues(inputs.mode, inputs.effort, summary, bounds);
  return {
    conclusionTarget: effective(inputs.conclusionTarget, automatic.conclusionTarget),
    validationThreshold: effective(inputs.validationThreshold, automatic.validationThreshold),
    knowledgeDensity: effective(inputs.knowledgeDensity, automatic.knowledgeDensity),
    frameworkRelevance: effective(inputs.frameworkRelevance, automatic.frameworkRelevance),
  };
}

/** The request record handed to the request builder (which fills the remaining defaults). */
export interface AnalysisRequestFields {
  problem_statement: string;
  analysis_mode: AnalysisMode;
  effort_level: EffortLevel;
  context_document_texts: string[];
  sufficiency_value: number;
  feasibility_threshold: number;
  theory_network_density: number | null;
  enabled_theory_agent_ids: string[];
  enabled_practicality_agent_ids: string[];
  max_veto_restarts: number;
  similarity_threshold: number;
  revision_strength: number;
  practicality_criticality: number;
  category_relevance_threshold: number;
  practicality_relevance_threshold: number;
  max_practicality_units: number;
  use_case_profile: string | null;
  decision_type: string | null;
}

export function requestFieldsFromInputs(
  inputs: AnalysisInputs,
  savedDataContents: readonly string[],
  summary: TheorySummaryTotals | null,
  bounds: DensityBoundsRange,
): AnalysisRequestFields {
  const values = effectiveValues(inputs, summary, bounds);
  const pasted = inputs.pastedContext.trim();
  return {
    problem_statement: inputs.problemStatement,
    analysis_mode: inputs.mode,
    effort_level: inputs.effort,
    context_document_texts: [
      ...savedDataContents.filter((content) => content !== ""),
      ...(pasted ? [pasted] : []),
    ],
    sufficiency_value: values.conclusionTarget,
    feasibility_threshold: values.validationThreshold,
    theory_network_density: inputs.automaticCoverage ? values.knowledgeDensity : null,
    enabled_theory_agent_ids: inputs.automaticCoverage ? [] : [...inputs.selectedTheoryAgentIds],
    enabled_practicality_agent_ids: [...inputs.selectedPracticalityAgentIds],
    max_veto_restarts: inputs.mode === "full" ? 1 : 0,
    similarity_threshold: inputs.similarityThreshold,
    revision_strength: inputs.revisionStrength,
    practicality_criticality: inputs.validationStrictness,
    category_relevance_threshold: values.frameworkRelevance,
    practicality_relevance_threshold: 0.45,
    max_practicality_units: 12,
    use_case_profile: inputs.useCaseProfile || null,
    decision_type: inputs.decisionType || null,
  };
}

/** Start is possible with a brief, a connected server and some way to pick frameworks. */
export function canStart(
  inputs: AnalysisInputs,
  connected: boolean,
  theoryAgentIds: readonly string[],
): boolean {
  if (inputs.problemStatement.trim() === "" || !connected) return false;
  return (
    inputs.automaticCoverage ||
    inputs.selectedTheoryAgentIds.some((id) => theoryAgentIds.includes(id)) ||
    inputs.decisionType !== ""
  );
}
