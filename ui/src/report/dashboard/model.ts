/** The report dashboard's model and the word lists its extraction matches against. */

import type { VisualBlock } from "../charts/visualBlocks";
import type { ResponseTable } from "../text/tables";

export type OverallVerdict = "Conditional GO" | "NO-GO" | "GO" | "DEFER";

export interface DashboardRecommendation {
  readonly id: string;
  readonly title: string;
  readonly summary: string;
  /** Cleaned text; may be empty. */
  readonly detail: string;
  readonly conditions: readonly string[];
  /** 0 to 100, or null when there is no usable score. */
  readonly score: number | null;
  /** Shown instead of a score: "approved", "validation incomplete", "unscored", ... */
  readonly status: string;
}

export type RiskSeverity = "High" | "Medium" | "Low";

export interface DashboardRisk {
  readonly id: string;
  readonly risk: string;
  readonly severity: RiskSeverity;
  readonly mitigation: string | null;
}

export interface DashboardScenario {
  readonly id: string;
  readonly name: string;
  readonly signal: string;
  readonly numbers: readonly string[];
}

export interface SupportingSection {
  readonly id: string;
  readonly title: string;
  readonly content: string;
}

export interface DashboardModel {
  readonly overallVerdict: OverallVerdict | null;
  readonly executiveSummary: string;
  readonly recommendations: readonly DashboardRecommendation[];
  readonly risks: readonly DashboardRisk[];
  readonly scenarios: readonly DashboardScenario[];
  readonly financialTables: readonly ResponseTable[];
  readonly supportingSections: readonly SupportingSection[];
  readonly visualBlocks: readonly VisualBlock[];
}

/** The fields of a recommendation record that extraction reads; anything may be missing. */
export interface RecommendationRecord {
  readonly id?: unknown;
  readonly title?: unknown;
  readonly content?: unknown;
  readonly reasoning?: unknown;
  readonly validation_state?: unknown;
  readonly status?: unknown;
  readonly average_feasibility?: unknown;
  readonly score_available?: unknown;
  readonly feasibility_scores?: unknown;
}

export const financialKeywords: readonly string[] = [
  "revenue",
  "sales",
  "margin",
  "profit",
  "ebitda",
  "sde",
  "cash flow",
  "cost",
  "cogs",
  "rent",
  "labor",
  "valuation",
  "multiple",
  "debt",
  "loan",
  "break-even",
  "breakeven",
];

export const riskKeywords: readonly string[] = [
  "risk",
  "threat",
  "concern",
  "issue",
  "challenge",
  "downside",
  "fragile",
  "constraint",
  "sensitivity",
  "diligence",
];

export const scenarioKeywords: readonly string[] = [
  "scenario",
  "case",
  "optimistic",
  "base",
  "pessimistic",
  "upside",
  "downside",
  "high case",
  "low case",
];

export const emptyMitigations: readonly string[] = [
  "review explicitly before acting",
  "review before acting",
  "none",
  "-",
  "n/a",
];

/** Further words that make a table with numbers a financial one. */
export const financialTableKeywords: readonly string[] = ["dscr", "royalty", "operator", "lease"];

export const SCORE_OUT_OF_100 = /\b\d{1,3}\s*\/\s*100\b/;

export { isRecord } from "../../kit/isRecord";
