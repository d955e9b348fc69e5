import type { TheorySummary } from "../server/apiClient";
import type { ConnectionState } from "../server/connection";
import { RUN_LABELS, type AnalysisMode, type EffortLevel } from "./runInputs";
import { grouped } from "./sliderRules";

const EFFORT_LABELS: Readonly<Record<EffortLevel, string>> = {
  low: "Low",
  medium: "Medium",
  high: "High",
};

export interface SystemDetailsProps {
  theoryAgentCount: number;
  practicalityAgentCount: number;
  theorySummary: TheorySummary | null;
  savedDataCount: number;
  mode: AnalysisMode;
  effort: EffortLevel;
  connection: ConnectionState;
}

/** Documents in the frameworks: the summary's total, else the sum over its categories. */
export function frameworkDocumentCount(summary: TheorySummary | null): number {
  if (typeof summary?.total_documents === "number") return summary.total_documents;
  const categories = Array.isArray(summary?.categories) ? summary.categories : [];
  return categories.reduce(
    (sum, category) =>
      sum + (typeof category?.document_count === "number" ? category.document_count : 0),
    0,
  );
}

/** What the next run will work with, at a glance. */
export function SystemDetails(props: SystemDetailsProps) {
  const categories = Array.isArray(props.theorySummary?.categories)
    ? props.theorySummary.categories
    : [];
  const cards: ReadonlyArray<[string, string]> = [
    ["Available theory units", String(props.theoryAgentCount)],
    ["Practicality units", String(props.practicalityAgentCount)],
    ["Framework docs", grouped(frameworkDocumentCount(props.theorySummary))],
    ["Saved data", String(props.savedDataCount)],
  ];
  return (
    <section className="advanced-section" aria-labelledby="advanced-system">
      <h3 id="advanced-system" className="advanced-title">
        System details
      </h3>
      <div className="system-cards">
        {cards.map(([label, value]) => (
          <div key={label} className="system-card">
            <span className="system-card-label">{label}</span>
            <span className="system-card-value tabular">{value}</span>
          </div>
        ))}
      </div>
      {categories.length > 0 && (
        <div className="system-categories">
          <span className="setup-label">Framework categories</span>
          {categories.map((category) => (
            <div key={category.id} className="system-category">
              <span>{category.name}</span>
              <span className="tabular">{category.document_count}</span>
            </div>
          ))}
        </div>
      )}
      <dl className="system-summary">
        <dt>Run</dt>
        <dd>{RUN_LABELS[props.mode]}</dd>
        <dt>Effort</dt>
        <dd>{EFFORT_LABELS[props.effort]}</dd>
        <dt>API</dt>
        <dd>{props.connection === "connected" ? "online" : props.connection}</dd>
      </dl>
    </section>
  );
}
