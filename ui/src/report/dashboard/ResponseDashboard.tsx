/** The report dashboard of one finished analysis: header, tiles and seven panels. */

import { useMemo } from "react";
import { VisualGallery } from "../charts/VisualGallery";
import {
  DashboardPanel,
  Empty,
  PromptTitle,
  RecommendationList,
  RiskTable,
  ScenarioGrid,
  SupportingDetailList,
} from "./DashboardParts";
import { extractDashboard } from "./extractDashboard";
import { FinancialTable } from "./FinancialTable";
import { formatDuration, formatGeneratedAt, plural } from "./format";
import "./dashboard.css";

export interface MetadataEntry {
  readonly label: string;
  readonly value: string | null | undefined;
}

export interface ResponseDashboardProps {
  prompt: string;
  responseText?: string;
  generatedAt?: string;
  analysisType?: string;
  vertical?: string | null;
  durationMs?: number;
  recommendations?: readonly unknown[];
  vetoedRecommendations?: readonly unknown[];
  visualBlocks?: readonly unknown[];
  metadata?: readonly MetadataEntry[];
}

export function ResponseDashboard({
  prompt,
  responseText = "",
  generatedAt,
  analysisType,
  vertical,
  durationMs,
  recommendations,
  vetoedRecommendations,
  visualBlocks = [],
  metadata = [],
}: ResponseDashboardProps) {
  const model = useMemo(
    () =>
      extractDashboard({
        responseText,
        recommendations,
        vetoedRecommendations,
        visualBlocks,
      }),
    [responseText, recommendations, vetoedRecommendations, visualBlocks],
  );
  const tiles: MetadataEntry[] = [
    { label: "Generated", value: formatGeneratedAt(generatedAt) },
    { label: "Type", value: analysisType || "Analysis" },
    { label: "Vertical", value: vertical },
    { label: "Duration", value: formatDuration(durationMs) },
    ...metadata,
  ].filter((tile) => tile.value !== null && tile.value !== undefined && tile.value !== "");

  return (
    <article className="response-dashboard" data-response-dashboard="">
      <header className="response-dashboard-header">
        <div>
          <div className="section-eyebrow">Sagewell response</div>
          {model.overallVerdict && (
            <span className="response-verdict-chip">{model.overallVerdict}</span>
          )}
          <PromptTitle prompt={prompt} />
        </div>
        <div className="response-dashboard-meta">
          {tiles.map((tile) => (
            <div className="response-meta-tile" key={tile.label}>
              <small>{tile.label}</small>
              <span>{tile.value}</span>
            </div>
          ))}
        </div>
      </header>
      <div className="response-dashboard-grid">
        <DashboardPanel title="Executive Summary" summary="Top-line decision and reasoning">
          <p className="executive-summary-text">{model.executiveSummary}</p>
        </DashboardPanel>
        <DashboardPanel
          title="Recommendations"
          summary={plural(model.recommendations.length, "extracted item")}
        >
          <RecommendationList items={model.recommendations} />
        </DashboardPanel>
        <DashboardPanel
          title="Visual Findings"
          summary={plural(model.visualBlocks.length, "chart")}
          defaultOpen={model.visualBlocks.length > 0}
        >
          <VisualGallery blocks={model.visualBlocks} />
        </DashboardPanel>
        <DashboardPanel title="Financial Analysis" summary="Tables and numerical findings">
          {model.financialTables.length > 0 ? (
            model.financialTables.map((table) => <FinancialTable key={table.id} table={table} />)
          ) : (
            <Empty>No financial table or numerical breakdown was detected.</Empty>
          )}
        </DashboardPanel>
        <DashboardPanel title="Risk Matrix" summary={plural(model.risks.length, "risk signal")}>
          <RiskTable risks={model.risks} />
        </DashboardPanel>
        <DashboardPanel
          title="Scenario Analysis"
          summary="Case comparison"
          defaultOpen={model.scenarios.length > 0}
        >
          <ScenarioGrid scenarios={model.scenarios} />
        </DashboardPanel>
        <DashboardPanel title="Supporting Detail" summary="Collapsed appendix" defaultOpen={false}>
          <SupportingDetailList sections={model.supportingSections} />
        </DashboardPanel>
      </div>
    </article>
  );
}
