import type { VisualizationSpecRecord } from "../../server/visualizationCache";
import type { RunEvent } from "../runState";
import type { TheoryUnit } from "./theoryUnits";

export interface SimulationSlotProps {
  unit: TheoryUnit;
  spec: VisualizationSpecRecord | null;
  simulationEvent: RunEvent | null;
}

/** The data a simulation draws: its outputs, else its variables, else the event, else the sources. */
export function simulationData(unit: TheoryUnit, simulationEvent: RunEvent | null): unknown {
  const visualization = unit.visualization;
  return (
    visualization?.outputs ??
    visualization?.variables ??
    simulationEvent ?? {
      dataReferences: unit.dataReferences,
      firstReference: unit.dataReferences[0] ?? null,
    }
  );
}

function formatValue(value: unknown): string {
  if (typeof value === "number") return Number.isInteger(value) ? String(value) : value.toFixed(2);
  if (typeof value === "string") return value;
  return Array.isArray(value) ? `${value.length} values` : "…";
}

/**
 * The simulation card of a tile: name, status and label, and the headline figures the
 * simulation produced. The chart itself is drawn by the report's visualization views.
 */
export function SimulationSlot({ unit, spec, simulationEvent }: SimulationSlotProps) {
  const visualization = unit.visualization;
  const name =
    visualization?.simulationName || visualization?.referenceDocumentName || "Simulation";
  const data = simulationData(unit, simulationEvent);
  const figures =
    data && typeof data === "object" && !Array.isArray(data) && data !== simulationEvent
      ? Object.entries(data as Record<string, unknown>)
          .filter(([, value]) => typeof value === "number" || typeof value === "string")
          .slice(0, 4)
      : [];
  return (
    <section className="theory-viz-slot" aria-label="Simulation visualization">
      <header className="theory-viz-header">
        <span className="theory-viz-name">{name}</span>
        <span className={`theory-viz-status status-${visualization?.status ?? "ready"}`}>
          {visualization?.label ?? (typeof spec?.title === "string" ? spec.title : "visualization")}
        </span>
      </header>
      {figures.length > 0 && (
        <dl className="theory-viz-figures">
          {figures.map(([key, value]) => (
            <div key={key}>
              <dt>{key.replace(/_/g, " ")}</dt>
              <dd>{formatValue(value)}</dd>
            </div>
          ))}
        </dl>
      )}
    </section>
  );
}
