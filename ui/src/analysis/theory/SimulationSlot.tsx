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

/** The simulation card of a tile: the report's simulation view with the unit's chart and figures. */
export function SimulationSlot({ unit, spec, simulationEvent, theoryEvents }: SimulationSlotProps) {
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
}
