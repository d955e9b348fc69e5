/** The run's audit trail: counts, the category panel and one line per audit entry. */

import type { AnalysisResult } from "../analysis/result";
import { auditLine, categoryPanel } from "./runDetails";

export function RunDetails({ result }: { result: AnalysisResult }) {
  const categories = categoryPanel(result.audit_trail);
  const stats: [string, number][] = [
    ["Rounds", result.debate_rounds],
    ["LLM calls", result.budget_usage.llm_calls],
    ["Tokens", result.total_tokens],
    ["Audit events", result.audit_trail.length],
  ];
  return (
    <section className="run-details" aria-label="Run details">
      <div className="run-details-grid">
        {stats.map(([label, value]) => (
          <div key={label} className="run-details-stat">
            <small>{label}</small>
            <span>{value.toLocaleString()}</span>
          </div>
        ))}
      </div>
      {categories && (
        <div className="run-details-categories">
          <h4>Category Distribution</h4>
          {categories.distribution.map((row, index) => (
            <div key={index} className="run-details-row">
              {row}
            </div>
          ))}
          {categories.relevance.length > 0 && (
            <>
              <h4>Category Relevance</h4>
              {categories.relevance.map((row, index) => (
                <div key={index} className="run-details-row">
                  {row}
                </div>
              ))}
            </>
          )}
        </div>
      )}
      <ol className="run-details-audit">
        {result.audit_trail.map((entry, index) => {
          const line = auditLine(entry);
          return (
            <li key={index}>
              {line.text}
              {line.error !== undefined && (
                <>
                  {" | "}
                  <span className="run-details-error">{line.error}</span>
                </>
              )}
            </li>
          );
        })}
      </ol>
    </section>
  );
}
