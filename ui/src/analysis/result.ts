// The final analysis record as the interface keeps it: every field the client
// reads, with a default for anything missing or of the wrong kind.
import { isRecord } from "../kit/isRecord";

export interface FeasibilityScore {
  readonly score?: number;
  readonly risks?: readonly string[];
  readonly mitigations?: readonly string[];
  readonly [field: string]: unknown;
}

/** An item of `recommendations` or `vetoed_solutions`; fields are read where they are used. */
export interface Recommendation {
  readonly id?: string;
  readonly title?: string;
  readonly content?: string;
  readonly reasoning?: string;
  readonly status?: string;
  readonly validation_state?: string;
  readonly validation_message?: string;
  readonly average_feasibility?: number;
  readonly score_available?: boolean;
  readonly partial_scoring?: boolean;
  readonly feasibility_scores?: readonly FeasibilityScore[];
  readonly suggested_actions?: readonly { readonly description?: string }[];
  readonly [field: string]: unknown;
}

export interface AuditEntry {
  readonly event_type?: string;
  readonly agent_id?: string;
  readonly input_tokens?: number;
  readonly output_tokens?: number;
  readonly latency_ms?: number;
  readonly details?: Readonly<Record<string, unknown>>;
  readonly [field: string]: unknown;
}

export interface BudgetUsage {
  readonly llm_calls: number;
  readonly input_tokens: number;
  readonly output_tokens: number;
  readonly total_tokens: number;
  readonly wallclock_ms: number;
}

export interface RepairStats {
  readonly recommendations_repaired: number;
  readonly recommendations_recovered: number;
  readonly recommendations_failed_after_repairs: number;
  readonly total_repair_iterations: number;
}

export interface AnalysisResult {
  readonly id?: string;
  readonly recommendations: readonly Recommendation[];
  readonly vetoed_solutions: readonly Recommendation[];
  /** Typed visual blocks, read by the report charts. */
  readonly response_visuals: readonly unknown[];
  readonly audit_trail: readonly AuditEntry[];
  readonly debate_rounds: number;
  readonly veto_restarts: number;
  readonly theory_units_created: number;
  readonly total_tokens: number;
  readonly duration_ms: number;
  readonly termination_reason: string;
  readonly budget_usage: BudgetUsage;
  readonly mode_used: string;
  readonly repair_stats: RepairStats;
  /** Anything else the server sent, kept as it came. */
  readonly [field: string]: unknown;
}

const list = (value: unknown): unknown[] => (Array.isArray(value) ? value : []);
const records = <T>(value: unknown): T[] => list(value).filter(isRecord) as T[];
const count = (value: unknown): number =>
  typeof value === "number" && Number.isFinite(value) ? value : 0;
const text = (value: unknown, fallback: string): string =>
  typeof value === "string" && value !== "" ? value : fallback;

function counts<Key extends string>(value: unknown, keys: readonly Key[]): Record<Key, number> {
  const source = isRecord(value) ? value : {};
  return Object.fromEntries(keys.map((key) => [key, count(source[key])])) as Record<Key, number>;
}

/** The record of a "complete" event or a stored analysis, with every default applied. */
export function normalizeAnalysisResult(output: unknown): AnalysisResult {
  const { id, ...source } = isRecord(output) ? output : {};
  return {
    ...source,
    ...(typeof id === "string" && id !== "" ? { id } : {}),
    recommendations: records<Recommendation>(source.recommendations),
    vetoed_solutions: records<Recommendation>(source.vetoed_solutions),
    response_visuals: list(source.response_visuals),
    audit_trail: records<AuditEntry>(source.audit_trail),
    debate_rounds: count(source.debate_rounds),
    veto_restarts: count(source.veto_restarts),
    theory_units_created: count(source.theory_units_created),
    total_tokens: count(source.total_tokens),
    duration_ms: count(source.duration_ms),
    termination_reason: text(source.termination_reason, ""),
    budget_usage: counts(source.budget_usage, [
      "llm_calls",
      "input_tokens",
      "output_tokens",
      "total_tokens",
      "wallclock_ms",
    ]),
    mode_used: text(source.mode_used, "simple"),
    repair_stats: counts(source.repair_stats, [
      "recommendations_repaired",
      "recommendations_recovered",
      "recommendations_failed_after_repairs",
      "total_repair_iterations",
    ]),
  };
}

const TERMINATION_LABELS: Readonly<Record<string, string>> = {
  simple_completed: "Completed (simple mode)",
  sufficiency_reached: "Sufficiency target reached",
  max_rounds_reached: "Maximum debate rounds reached",
  stagnation_early_stop: "Stopped early (stagnation detected)",
  budget_exhausted: "Budget exhausted",
  completed_with_repairs: "Completed with repairs",
  completed_unvalidated: "Completed - validation incomplete",
  global_restart_exhausted: "Global restart limit reached",
  validation_error: "Validation error",
};

/** Readable label of a termination reason; an unknown reason is shown as it is. */
export function terminationLabel(reason: string): string {
  return Object.hasOwn(TERMINATION_LABELS, reason) ? TERMINATION_LABELS[reason] : reason;
}
