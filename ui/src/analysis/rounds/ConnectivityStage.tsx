import { useCallback, useEffect, useLayoutEffect, useMemo, useRef, useState } from "react";
import type { CSSProperties } from "react";
import { Panel } from "../../kit";
import { RichText } from "../../report/text";
import type { EventLog } from "../eventLog";
import type { AnalysisPhase, RunEvent, Synthesis } from "../runState";
import { foldTheoryLog } from "../theory/unitFold";
import {
  connectivityStatus,
  corePosition,
  fallbackGeometry,
  formatCoordinate,
  geometryMoved,
  measuredGeometry,
  type Box,
  type LineGeometry,
} from "./geometry";
import "./connectivity.css";

export interface ConnectivityStageProps {
  /** The phase with the compression hold applied. */
  phase: AnalysisPhase;
  theoryEvents: EventLog<RunEvent>;
  unitNames: readonly string[];
  round: number;
  aggregatedCount: number;
  syntheses: readonly Synthesis[];
}

const boxOf = (element: Element): Box => {
  const rect = element.getBoundingClientRect();
  return {
    left: rect.left,
    top: rect.top,
    right: rect.right,
    width: rect.width,
    height: rect.height,
  };
};

export function ConnectivityStage(props: ConnectivityStageProps) {
  const { phase, theoryEvents, unitNames, round, aggregatedCount, syntheses } = props;
  const active = phase === "connectivity_aggregating";
  // Units a thinking delta created count too: the map draws a line for each.
  const units = foldTheoryLog(theoryEvents, unitNames, "first").current();
  // The same list while the ids are the same: new ids measure the lines again.
  const idsKey = JSON.stringify(units.map((unit) => unit.id));
  const unitIds = useMemo(() => JSON.parse(idsKey) as string[], [idsKey]);
  const sourceCount = Math.max(units.length, 1);
  const synthesisCount = Math.max(syntheses.length, aggregatedCount, 1);
  const shownRound = round === 0 ? 1 : round;
  const [highlighted, setHighlighted] = useState<string | null>(null);

  const { geometry, mapRef, layerRef, railRef, sourceRef } = useLineGeometry(unitIds, [
    active,
    highlighted,
  ]);
  const core = corePosition(geometry);
  const stageStyle = {
    "--connectivity-source-count": sourceCount,
    "--connectivity-synthesis-count": synthesisCount,
  } as CSSProperties;
  const mapStyle = {
    "--connectivity-core-x": `${formatCoordinate(core.x)}%`,
    "--connectivity-core-y": `${formatCoordinate(core.y)}%`,
  } as CSSProperties;

  return (
    <Panel
      intent="connectivity"
      className={`connectivity-stage ${active ? "is-active" : "is-idle"}`}
      role="region"
      aria-label="Connectivity Agent"
      style={stageStyle}
    >
      <header className="stage-header">
        <h2 className="stage-title">Connectivity Agent</h2>
        {aggregatedCount > 0 && <p className="stage-meta">Conclusions: {aggregatedCount}</p>}
      </header>
      <p className="connectivity-status-label">
        {connectivityStatus(round, aggregatedCount, syntheses.length)}
      </p>
      <div className="connectivity-map" ref={mapRef} style={mapStyle}>
        <svg
          ref={layerRef}
          className="connectivity-lines"
          viewBox={`0 0 ${formatCoordinate(geometry.width)} ${formatCoordinate(geometry.height)}`}
          preserveAspectRatio="none"
          aria-hidden="true"
        >
          {geometry.lines.map((line) => (
            <path
              key={line.unitId}
              d={line.path}
              data-testid="connectivity-line"
              data-unit-id={line.unitId}
              data-source-x={formatCoordinate(line.source.x)}
              data-source-y={formatCoordinate(line.source.y)}
              data-target-x={formatCoordinate(line.target.x)}
              data-target-y={formatCoordinate(line.target.y)}
              className={
                line.unitId === highlighted
                  ? "connectivity-line is-highlighted"
                  : "connectivity-line"
              }
            />
          ))}
        </svg>
        <div
          className="connectivity-source-rail"
          ref={railRef}
          role="group"
          aria-label="Theory sources"
        >
          {units.map((unit) => (
            <button
              key={unit.id}
              type="button"
              ref={(element) => sourceRef(unit.id, element)}
              className={
                unit.id === highlighted
                  ? "connectivity-source is-highlighted"
                  : "connectivity-source"
              }
              aria-label={`${unit.name} source`}
              onMouseEnter={() => setHighlighted(unit.id)}
              onMouseLeave={() => setHighlighted(null)}
              onFocus={() => setHighlighted(unit.id)}
              onBlur={() => setHighlighted(null)}
            >
              <span className="connectivity-source-name">{unit.name}</span>
              <small className="connectivity-source-framework">{unit.frameworkName}</small>
            </button>
          ))}
        </div>
        <div
          className="connectivity-compression-core"
          data-testid="connectivity-core"
          aria-hidden="true"
        >
          {synthesisCount}
        </div>
      </div>
      {syntheses.length > 0 && (
        // Focusable, so that the keyboard can scroll the syntheses.
        <section
          className="connectivity-synthesis-surface"
          aria-live="polite"
          aria-label="Syntheses"
          tabIndex={0}
        >
          <p className="connectivity-synthesis-meta">
            Round {shownRound} · {units.length} sources
          </p>
          {syntheses.map((synthesis) => (
            <article key={synthesis.id} className="connectivity-synthesis">
              {synthesis.title && <h3>{synthesis.title}</h3>}
              <RichText text={synthesis.content} compact maxBlocks={4} maxTableRows={4} />
            </article>
          ))}
        </section>
      )}
    </Panel>
  );
}

/**
 * The lines' geometry: measured from the laid-out panel at most once per animation frame,
 * stored only when something moved by more than half a unit, the fallback until then.
 */
function useLineGeometry(unitIds: readonly string[], triggers: readonly unknown[]) {
  const mapRef = useRef<HTMLDivElement>(null);
  const layerRef = useRef<SVGSVGElement>(null);
  const railRef = useRef<HTMLDivElement>(null);
  const sources = useRef(new Map<string, HTMLElement>());
  const [measured, setMeasured] = useState<LineGeometry | null>(null);
  const frame = useRef(0);
  const ids = useRef(unitIds);
  useEffect(() => {
    ids.current = unitIds;
  }, [unitIds]);

  const sourceRef = useCallback((unitId: string, element: HTMLElement | null) => {
    if (element) sources.current.set(unitId, element);
    else sources.current.delete(unitId);
  }, []);

  const requestMeasure = useCallback(() => {
    cancelAnimationFrame(frame.current);
    frame.current = requestAnimationFrame(() => {
      const layer = layerRef.current;
      if (!layer) return;
      const next = measuredGeometry(
        boxOf(layer),
        ids.current.map((unitId) => {
          const element = sources.current.get(unitId);
          return { unitId, box: element ? boxOf(element) : null };
        }),
      );
      if (next) setMeasured((stored) => (geometryMoved(stored, next) ? next : stored));
    });
  }, []);

  useLayoutEffect(() => {
    requestMeasure();
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [requestMeasure, unitIds, ...triggers]);

  useEffect(() => {
    const observer =
      typeof ResizeObserver === "function" ? new ResizeObserver(requestMeasure) : null;
    for (const element of [mapRef.current, layerRef.current, railRef.current]) {
      if (element) observer?.observe(element);
    }
    for (const element of sources.current.values()) observer?.observe(element);
    return () => {
      observer?.disconnect();
      cancelAnimationFrame(frame.current);
    };
  }, [requestMeasure, unitIds]);

  // Once per stage, not per new unit: asking for the fonts' readiness lays the page out.
  useEffect(() => {
    window.addEventListener("resize", requestMeasure);
    void document.fonts?.ready.then(requestMeasure);
    return () => window.removeEventListener("resize", requestMeasure);
  }, [requestMeasure]);

  const fallback = useMemo(() => fallbackGeometry(unitIds), [unitIds]);
  const geometry = measured && measured.lines.length === unitIds.length ? measured : fallback;
  return { geometry, mapRef, layerRef, railRef, sourceRef };
}
