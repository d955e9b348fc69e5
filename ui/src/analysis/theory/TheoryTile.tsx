import { memo } from "react";
import type { VisualizationSpecRecord } from "../../server/visualizationCache";
import type { RunEvent } from "../runState";
import { SimulationSlot } from "./SimulationSlot";
import { ThinkingStream } from "./ThinkingStream";
import type { DataReference, TheoryUnit } from "./theoryUnits";

const MAX_PILLS = 4;

export interface TheoryTileProps {
  unit: TheoryUnit;
  wide: boolean;
  tall: boolean;
  focus: boolean;
  spec: VisualizationSpecRecord | null;
  /** The unit's latest simulation event, if any. */
  simulationEvent: RunEvent | null;
  /** The theory events without thinking deltas, which a chart description may select from. */
  theoryEvents: readonly RunEvent[];
}

/**
 * Drawn again only when its own props changed. The event list alone does not count: it grows
 * with every event, and the card reads it only when its unit's simulation changed.
 */
export const TheoryTile = memo(TheoryTileView, (before, after) =>
  (Object.keys(after) as (keyof TheoryTileProps)[]).every(
    (prop) => prop === "theoryEvents" || before[prop] === after[prop],
  ),
);

function TheoryTileView({
  unit,
  wide,
  tall,
  focus,
  spec,
  simulationEvent,
  theoryEvents,
}: TheoryTileProps) {
  const classes = ["theory-unit-tile", `status-${unit.status}`];
  if (wide) classes.push("is-wide");
  if (tall) classes.push("is-tall");
  if (focus) classes.push("is-focus");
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
            simulationEvent={simulationEvent}
            theoryEvents={theoryEvents}
          />
        )}
        <ProvenanceStrip
          name={unit.name}
          frameworkName={unit.frameworkName}
          references={unit.dataReferences}
        />
      </div>
    </article>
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

/** Kept while its unit's name and references stay the same (new thinking keeps them). */
const ProvenanceStrip = memo(function ProvenanceStrip({
  name,
  frameworkName,
  references,
}: {
  name: string;
  frameworkName: string;
  references: readonly DataReference[];
}) {
  const shown = references.slice(0, MAX_PILLS);
  const more = references.length - shown.length;
  return (
    <div className="theory-provenance" role="group" aria-label={`${name} provenance`}>
      <span className="theory-pill theory-pill-framework" title={`Framework: ${frameworkName}`}>
        {frameworkName}
      </span>
      {shown.map((reference) => (
        <span key={reference.chunkId} className="theory-pill" title={referenceTooltip(reference)}>
          {referenceLabel(reference)}
        </span>
      ))}
      {more > 0 && <span className="theory-pill theory-pill-more">+{more}</span>}
    </div>
  );
});
