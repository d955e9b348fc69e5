/** The dashboard's panels and the lists inside them. */

import { useState, type ReactNode } from "react";
import { RichText } from "../text/RichText";
import { collapsePrompt, scoreBand, truncatePrompt } from "./format";
import type {
  DashboardRecommendation,
  DashboardRisk,
  DashboardScenario,
  SupportingSection,
} from "./model";

export function DashboardPanel({
  title,
  summary,
  defaultOpen = true,
  children,
}: {
  title: string;
  summary?: string;
  defaultOpen?: boolean;
  children: ReactNode;
}) {
  return (
    <details className="response-panel" open={defaultOpen}>
      <summary>
        <span className="response-panel-title">{title}</span>
        {summary && <small>{summary}</small>}
      </summary>
      <div className="response-panel-body">{children}</div>
    </details>
  );
}

export function Empty({ children }: { children: string }) {
  return <p className="response-empty">{children}</p>;
}

export function DetailText({ text }: { text: string }) {
  return text.trim() !== "" ? <RichText text={text} /> : <Empty>No detail available.</Empty>;
}

export function PromptTitle({ prompt }: { prompt: string }) {
  const [expanded, setExpanded] = useState(false);
  const full = collapsePrompt(prompt) || "No prompt text available.";
  const short = truncatePrompt(prompt, 520);
  return (
    <div className="response-prompt-title">
      <h2>{expanded || !short.truncated ? full : short.text}</h2>
      {short.truncated && (
        <button
          type="button"
          className="response-prompt-toggle"
          aria-expanded={expanded}
          onClick={() => setExpanded((open) => !open)}
        >
          {expanded ? "Show less" : "Show full prompt"}
        </button>
      )}
    </div>
  );
}

function RecommendationCard({ item }: { item: DashboardRecommendation }) {
  return (
    <article className="dashboard-rec-card">
      <header>
        <h3 className="dashboard-rec-title">{item.title}</h3>
        <span className={`dashboard-rec-score ${scoreBand(item.score)}`}>
          {item.score === null ? item.status : `${Math.round(item.score)}/100`}
        </span>
      </header>
      <p>{item.summary}</p>
      {item.conditions.length > 0 && (
        <ul className="dashboard-rec-conditions" aria-label="Recommendation conditions">
          {item.conditions.map((condition, index) => (
            <li key={index}>{condition}</li>
          ))}
        </ul>
      )}
      {item.detail.trim() !== "" && (
        <details className="dashboard-rec-detail">
          <summary>Full reasoning</summary>
          <DetailText text={item.detail} />
        </details>
      )}
    </article>
  );
}

export function RecommendationList({ items }: { items: readonly DashboardRecommendation[] }) {
  if (items.length === 0) return <Empty>No recommendations were detected in this response.</Empty>;
  return (
    <div className="dashboard-rec-list">
      {items.map((item) => (
        <RecommendationCard key={item.id} item={item} />
      ))}
    </div>
  );
}

export function RiskTable({ risks }: { risks: readonly DashboardRisk[] }) {
  if (risks.length === 0)
    return <Empty>No explicit risk matrix was detected in this response.</Empty>;
  const withMitigation = risks.some((risk) => risk.mitigation);
  return (
    <div className="response-table-wrap" tabIndex={0}>
      <table className="response-table response-risk-table">
        <thead>
          <tr>
            <th scope="col">Severity</th>
            <th scope="col">Risk</th>
            {withMitigation && <th scope="col">Mitigation</th>}
          </tr>
        </thead>
        <tbody>
          {risks.map((risk) => (
            <tr key={risk.id}>
              <td>
                <span className={`risk-severity ${risk.severity.toLowerCase()}`}>
                  {risk.severity}
                </span>
              </td>
              <td>{risk.risk}</td>
              {withMitigation && <td>{risk.mitigation ?? ""}</td>}
            </tr>
          ))}
        </tbody>
      </table>
    </div>
  );
}

export function ScenarioGrid({ scenarios }: { scenarios: readonly DashboardScenario[] }) {
  if (scenarios.length === 0) {
    return <Empty>No explicit scenario set was detected in this response.</Empty>;
  }
  return (
    <div className="scenario-grid">
      {scenarios.map((scenario) => (
        <div className="scenario-card" key={scenario.id}>
          <h4>{scenario.name}</h4>
          <p>{scenario.signal}</p>
          {scenario.numbers.length > 0 && (
            <div className="scenario-numbers">
              {scenario.numbers.map((number, index) => (
                <span key={index}>{number}</span>
              ))}
            </div>
          )}
        </div>
      ))}
    </div>
  );
}

export function SupportingDetailList({ sections }: { sections: readonly SupportingSection[] }) {
  return (
    <div className="supporting-detail-list">
      {sections.map((section, index) => (
        <details className="supporting-detail-section" key={`${section.id}-${index}`}>
          <summary>{section.title}</summary>
          <DetailText text={section.content} />
        </details>
      ))}
    </div>
  );
}
