import { memo } from "react";
import { SimulationSpectacle, type VisualizationSpec } from "../../report/viz";
import type { VisualizationSpecRecord } from "../../server/visualizationCache";
import type { RunEvent } from "../runState";
import type { TheoryUnit } from "./theoryUnits";

export interface SimulationSlotProps {
  unit: TheoryUnit;
  spec: VisualizationSpecRecord | null;
  simulationEvent: RunEvent | null;
  /** The theory events a chart description may select its data from. */
  theoryEvents: readonly RunEvent[];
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

/** Whether a slot would draw the same: the units are rebuilt often, their simulations rarely change. */
function sameSimulation(before: SimulationSlotProps, after: SimulationSlotProps): boolean {
  const a = before.unit.visualization;
  const b = after.unit.visualization;
  const sameVisualization =
    a === b ||
    (a !== null &&
      b !== null &&
      a.status === b.status &&
      a.label === b.label &&
      a.simulationName === b.simulationName &&
      a.referenceDocumentName === b.referenceDocumentName &&
      a.visualizationData === b.visualizationData &&
      a.outputs === b.outputs &&
      a.variables === b.variables);
  return (
    sameVisualization &&
    before.spec === after.spec &&
    before.simulationEvent === after.simulationEvent &&
    before.unit.dataReferences.length === after.unit.dataReferences.length
  );
}

/** The simulation card of a tile: the report's simulation view with the unit's chart and figures. */
export const SimulationSlot = memo(function SimulationSlot({
  unit,
  spec,
  simulationEvent,
  theoryEvents,
}: SimulationSlotProps) {
  const visualization = unit.visualization;
  return (
    <section className="theory-viz-slot" aria-label="Simulation visualization">
      <SimulationSpectacle
        name={visualization?.simulationName || visualization?.referenceDocumentName || undefined}
        status={visualization?.status}
        label={visualization?.label}
        data={visualization?.visualizationData ?? undefined}
        spec={spec as VisualizationSpec | null}
        specData={simulationData(unit, simulationEvent)}
        event={simulationEvent ?? undefined}
        events={theoryEvents}
      />
    </section>
  );
}, sameSimulation);
