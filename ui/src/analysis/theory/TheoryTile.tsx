import { useLayoutEffect, useRef } from "react";
import { RichText } from "../../report/text";
import type { VisualizationSpecRecord } from "../../server/visualizationCache";
import { textOf } from "../eventFields";
import type { RunEvent } from "../runState";
import type { TheoryEmphasis } from "./emphasis";
import { SimulationSlot } from "./SimulationSlot";
import type { DataReference, TheoryUnit } from "./theoryUnits";

const MAX_PILLS = 4;
/** The stream follows new text while the reader is this close to its end. */
const FOLLOW_SLACK_PX = 24;

export interface TheoryTileProps {
  unit: TheoryUnit;
  emphasis: TheoryEmphasis;
  spec: VisualizationSpecRecord | null;
  /** The unit-shaping theory events (thinking deltas left out). */
  theoryEvents: readonly RunEvent[];
}

export function TheoryTile({ unit, emphasis, spec, theoryEvents }: TheoryTileProps) {
  const classes = ["theory-unit-tile", `status-${unit.status}`];
  if (emphasis.wide === unit.id) classes.push("is-wide");
  if (emphasis.tall === unit.id) classes.push("is-tall");
  if (emphasis.focus === unit.id) classes.push("is-focus");
  return (
    <article className={classes.join(" ")} tabIndex={0} aria-label={`${unit.name}, ${unit.status}`}>
      <header className="theory-tile-header">
        <div className="theory-tile-titles">
          <h3 className="theory-tile-name">{unit.name}</h3>
          <p className="theory-tile-framework">{unit.frameworkName}</p>
        </div>
        <span className="theory-tile-status">
          <span className={`theory-status-dot ${unit.status}`} aria-hidden="true" />
          {unit.status}
        </span>
      </header>
      <div className="theory-tile-body">
        <ThinkingStream text={unit.thinking} />
        {(unit.visualization || spec) && (
          <SimulationSlot
            unit={unit}
            spec={spec}
            simulationEvent={latestSimulation(theoryEvents, unit.id)}
          />
        )}
        <ProvenanceStrip unit={unit} />
      </div>
    </article>
  );
}

function latestSimulation(events: readonly RunEvent[], unitId: string): RunEvent | null {
  for (let index = events.length - 1; index >= 0; index -= 1) {
    const event = events[index];
    if (event.type !== "theory_unit_simulation") continue;
    if ((textOf(event.unit_id) || textOf(event.agent_id)) === unitId) return event;
  }
  return null;
}

function ThinkingStream({ text }: { text: string }) {
  const box = useRef<HTMLDivElement>(null);
  const following = useRef(true);
  useLayoutEffect(() => {
    const element = box.current;
    if (element && following.current) element.scrollTop = element.scrollHeight;
  }, [text]);
  return (
    <div
      ref={box}
      className="theory-thinking-stream"
      onScroll={(event) => {
        const element = event.currentTarget;
        following.current =
          element.scrollHeight - element.scrollTop - element.clientHeight <= FOLLOW_SLACK_PX;
      }}
    >
      {text ? (
        <RichText text={text} compact />
      ) : (
        <p className="theory-thinking-empty">Waiting for first thought...</p>
      )}
    </div>
  );
}

function referenceLabel(reference: DataReference): string {
  return reference.sourcePage !== null && reference.sourcePage !== 0
    ? `${reference.documentName} p.${reference.sourcePage}`
    : reference.documentName;
}

function referenceTooltip(reference: DataReference): string {
  const lines = [referenceLabel(reference)];
  if (reference.score !== null) lines.push(`score ${reference.score.toFixed(2)}`);
  if (reference.preview) lines.push(reference.preview);
  return lines.join("\n");
}

function ProvenanceStrip({ unit }: { unit: TheoryUnit }) {
  const shown = unit.dataReferences.slice(0, MAX_PILLS);
  const more = unit.dataReferences.length - shown.length;
  return (
    <div className="theory-provenance" role="group" aria-label={`${unit.name} provenance`}>
      <span
        className="theory-pill theory-pill-framework"
        title={`Framework: ${unit.frameworkName}`}
      >
        {unit.frameworkName}
      </span>
      {shown.map((reference) => (
        <span key={reference.chunkId} className="theory-pill" title={referenceTooltip(reference)}>
          {referenceLabel(reference)}
        </span>
      ))}
      {more > 0 && <span className="theory-pill theory-pill-more">+{more}</span>}
    </div>
  );
}
