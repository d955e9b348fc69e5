import { useMemo, useState } from "react";
import type { CSSProperties } from "react";
import { Panel } from "../../kit";
import { logItems, type EventLog } from "../eventLog";
import type { AnalysisPhase, RunEvent, Synthesis } from "../runState";
import {
  buildPracticalityBoard,
  columnCountFor,
  splitVisibleGates,
  type PracticalityAgent,
  type PracticalityUnit,
} from "./board";
import { PracticalityCell } from "./PracticalityCell";
import "./practicality.css";

export interface PracticalityStageProps {
  phase: AnalysisPhase;
  agents: readonly PracticalityAgent[];
  practicalityEvents: EventLog<RunEvent>;
  legacyScores: Readonly<Record<string, number>>;
  activeAgent: string | null;
  /** Validation strictness, 0 to 1. */
  criticality: number;
  threshold: number;
  syntheses: readonly Synthesis[];
}

const clamp = (value: number, low: number, high: number) =>
  Math.min(Math.max(Number.isFinite(value) ? value : low, low), high);

function Stat({ label, value }: { label: string; value: string | number }) {
  return (
    <span className="practicality-stat">
      {label} <strong>{value}</strong>
    </span>
  );
}

export function PracticalityStage(props: PracticalityStageProps) {
  const { phase, agents, practicalityEvents, legacyScores, activeAgent, threshold, syntheses } =
    props;
  const active = phase === "pass_to_practicality" || phase === "practicality_voting";
  const board = useMemo(
    () =>
      buildPracticalityBoard(
        agents,
        logItems(practicalityEvents),
        legacyScores,
        activeAgent,
        threshold,
        syntheses,
      ),
    [agents, practicalityEvents, legacyScores, activeAgent, threshold, syntheses],
  );
  const criticalityPercent = Math.round(clamp(props.criticality, 0, 1) * 100);
  const shownThreshold = clamp(threshold, 0, 100);
  const { visible, additional } = splitVisibleGates(board.units);
  const visibleColumns = columnCountFor(Math.max(visible.length, 1));
  const additionalColumns = columnCountFor(Math.min(Math.max(additional.length, 1), 8));
  const [expanded, setExpanded] = useState<string | null>(null);
  const counts = { evaluating: 0, complete: 0 };
  for (const unit of board.units) if (unit.status !== "idle") counts[unit.status] += 1;
  const overall = board.aggregate.overall;
  const style = {
    "--practicality-column-count": visibleColumns,
    "--practicality-threshold": shownThreshold,
    "--practicality-criticality": criticalityPercent,
  } as CSSProperties;

  const cells = (units: readonly PracticalityUnit[]) =>
    units.map((unit) => (
      <PracticalityCell
        key={unit.id}
        unit={unit}
        criticalityPercent={criticalityPercent}
        expandedKey={expanded}
        onExpand={setExpanded}
      />
    ));

  return (
    <Panel
      intent="practicality"
      className={`practicality-stage ${active ? "is-active" : "is-idle"}`}
      role="region"
      aria-label="Practicality Network"
      style={style}
    >
      <header className="stage-header">
        <h2 className="stage-title">Practicality Network</h2>
        <p className="stage-meta">
          <span>{active ? `${board.units.length} gates configured` : "validation ready"}</span>
          <span>criticality {criticalityPercent}%</span>
        </p>
      </header>
      <p className="practicality-summary" aria-label="Practicality status summary">
        {active ? (
          <>
            <Stat label="active" value={counts.evaluating} />
            <Stat label="scored" value={counts.complete} />
            <Stat label="pending" value={board.aggregate.pending} />
          </>
        ) : (
          <>
            <Stat label="stage" value="standby" />
            <Stat label="threshold" value={shownThreshold} />
            <Stat label="gates" value={board.units.length} />
          </>
        )}
      </p>
      <div className="practicality-gate-bar" role="group" aria-label="Practicality gate">
        <span>threshold {shownThreshold}</span>
        <span className="practicality-gate-track">
          <span className="practicality-gate-mark" />
          <span className="practicality-gate-score" style={{ width: `${overall ?? 0}%` }} />
        </span>
        <span>overall {overall ?? "--"}</span>
      </div>
      {active ? (
        <>
          <div className="practicality-stage-grid" data-column-count={visibleColumns}>
            {cells(visible)}
          </div>
          {additional.length > 0 && (
            <details className="practicality-additional">
              <summary>Show {additional.length} additional validation gates</summary>
              <div
                className="practicality-stage-grid practicality-stage-grid-advanced"
                data-column-count={additionalColumns}
                style={{ "--practicality-column-count": additionalColumns } as CSSProperties}
              >
                {cells(additional)}
              </div>
            </details>
          )}
          <p className="practicality-tally" aria-live="polite">
            <Stat label="pass" value={board.aggregate.pass} />
            <Stat label="conditional" value={board.aggregate.conditional} />
            <Stat label="fail" value={board.aggregate.fail} />
            <Stat label="pending" value={board.aggregate.pending} />
            <Stat label="overall" value={overall ?? "--"} />
          </p>
        </>
      ) : (
        <section className="practicality-standby" aria-label="Practicality standby">
          <h3>Awaiting synthesis</h3>
          <p>Validation gates will activate after the theory field produces claims to inspect.</p>
          <p>
            <span>{board.units.length} gates queued</span> · <span>{shownThreshold} threshold</span>
          </p>
        </section>
      )}
    </Panel>
  );
}
