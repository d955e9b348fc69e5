/** The theory field derived from the theory events: one `TheoryUnit` per unit, in creation order. */

import { isObject, numberOf, textOf } from "../eventFields";
import type { RunEvent } from "../runState";
import type { VisualizationSpecRecord as VisualizationSpec } from "../../server/visualizationCache";

export type TheoryUnitStatus = "idle" | "thinking" | "simulating" | "produced";

export interface FrameworkRef {
  id: string;
  name: string;
}

export interface DataReference {
  chunkId: string;
  documentId: string;
  knowledgeBaseId: string;
  documentName: string;
  documentType: string | null;
  sourcePage: number | null;
  score: number | null;
  preview: string;
}

export interface UnitVisualization {
  status: string;
  label: string;
  simulationId: string;
  simulationName: string;
  referenceDocumentId: string;
  referenceDocumentName: string;
  inputs: Record<string, unknown> | null;
  outputs: Record<string, unknown> | null;
  variables: Record<string, unknown> | null;
  visualizationData: Record<string, unknown> | null;
  spec: VisualizationSpec | null;
  knowledgeBaseIds: string[];
}

export interface TheoryUnit {
  id: string;
  name: string;
  status: TheoryUnitStatus;
  frameworks: FrameworkRef[];
  frameworkId: string;
  frameworkName: string;
  knowledgeBaseIds: string[];
  dataReferences: DataReference[];
  thinking: string;
  visualization: UnitVisualization | null;
}

const DEFAULT_FRAMEWORK = "Strategic Analysis";

/** The unit's key: `unit_id`, else `agent_id`, else `agent_name`, else "unit". */
export function unitKey(event: RunEvent): string {
  return textOf(event.unit_id) || textOf(event.agent_id) || textOf(event.agent_name) || "unit";
}

/** The display name: `unit_name`, else `agent_name`, else the key. */
export function unitDisplayName(event: RunEvent): string {
  return textOf(event.unit_name) || textOf(event.agent_name) || unitKey(event);
}

export function newUnit(id: string, name: string): TheoryUnit {
  return {
    id,
    name,
    status: "idle",
    frameworks: [{ id, name: DEFAULT_FRAMEWORK }],
    frameworkId: id,
    frameworkName: DEFAULT_FRAMEWORK,
    knowledgeBaseIds: [],
    dataReferences: [],
    thinking: "",
    visualization: null,
  };
}

const objectOrNull = (value: unknown): Record<string, unknown> | null =>
  isObject(value) ? (value as Record<string, unknown>) : null;

function frameworksOf(event: RunEvent, key: string): FrameworkRef[] {
  const refs: FrameworkRef[] = [];
  if (Array.isArray(event.frameworks)) {
    for (const member of event.frameworks) {
      if (!isObject(member)) continue;
      const id = textOf(member.id);
      const name = textOf(member.name);
      if (!id && !name) continue;
      refs.push({ id: id || key, name: name || id || "Framework" });
    }
  }
  if (refs.length > 0) return refs;
  return [
    {
      id: textOf(event.framework_id) || key,
      name: textOf(event.framework_name) || DEFAULT_FRAMEWORK,
    },
  ];
}

function referenceOf(event: RunEvent, chunkId: string): DataReference {
  return {
    chunkId,
    documentId: textOf(event.document_id),
    knowledgeBaseId: textOf(event.knowledge_base_id),
    documentName: textOf(event.document_name) || "unknown",
    documentType: textOf(event.document_type) || null,
    sourcePage: numberOf(event.source_page),
    score: numberOf(event.score),
    preview: textOf(event.preview),
  };
}

function emptyVisualization(): UnitVisualization {
  return {
    status: "pending",
    label: "viz pending",
    simulationId: "",
    simulationName: "",
    referenceDocumentId: "",
    referenceDocumentName: "",
    inputs: null,
    outputs: null,
    variables: null,
    visualizationData: null,
    spec: null,
    knowledgeBaseIds: [],
  };
}

/** The chart description a simulation event carries: `visualization_spec`, else `visualization.spec`. */
export function simulationSpecOf(event: RunEvent): VisualizationSpec | null {
  if (isObject(event.visualization_spec)) return event.visualization_spec as VisualizationSpec;
  if (isObject(event.visualization) && isObject(event.visualization.spec)) {
    return event.visualization.spec as VisualizationSpec;
  }
  return null;
}

function simulationVisualization(event: RunEvent): UnitVisualization {
  const visualization = objectOrNull(event.visualization);
  return {
    ...emptyVisualization(),
    status: (visualization && textOf(visualization.status)) || "pending",
    label: (visualization && textOf(visualization.label)) || "viz pending",
    simulationId: textOf(event.simulation_id),
    simulationName: textOf(event.simulation_name),
    inputs: objectOrNull(event.inputs),
    outputs: objectOrNull(event.outputs),
    variables: objectOrNull(event.variables),
    visualizationData: visualization ? objectOrNull(visualization.visualization_data) : null,
    spec: simulationSpecOf(event),
  };
}

export const UNIT_EVENT_TYPES: ReadonlySet<string> = new Set([
  "theory_unit_started",
  "theory_unit_data_reference",
  "theory_unit_thinking_delta",
  "theory_unit_simulation",
  "theory_unit_complete",
  "solution_generated",
]);

/**
 * Folds a unit event (see `UNIT_EVENT_TYPES`) into its unit, in place. `cited` holds the chunk
 * ids the unit cited so far: a chunk cited again changes nothing.
 */
export function applyUnitEvent(unit: TheoryUnit, event: RunEvent, cited: Set<string>): void {
  switch (event.type) {
    case "theory_unit_started": {
      unit.frameworks = frameworksOf(event, unit.id);
      unit.frameworkId = unit.frameworks[0].id;
      unit.frameworkName = unit.frameworks[0].name;
      if (Array.isArray(event.knowledge_base_ids)) {
        unit.knowledgeBaseIds = event.knowledge_base_ids.filter(
          (id): id is string => textOf(id) !== "",
        );
      }
      unit.status = "thinking";
      break;
    }
    case "theory_unit_data_reference": {
      const chunkId = textOf(event.chunk_id);
      if (chunkId && !cited.has(chunkId)) {
        cited.add(chunkId);
        addReference(unit, event, chunkId);
      }
      break;
    }
    case "theory_unit_thinking_delta":
      unit.status = "thinking";
      if (textOf(event.delta)) unit.thinking += event.delta as string;
      break;
    case "theory_unit_simulation":
      unit.status = "simulating";
      unit.visualization = simulationVisualization(event);
      break;
    default:
      unit.status = "produced";
  }
}

/** Adds a reference the unit has not cited yet; a simulation document also gives it its card. */
function addReference(unit: TheoryUnit, event: RunEvent, chunkId: string): void {
  const reference = referenceOf(event, chunkId);
  unit.dataReferences.push(reference);
  if (
    unit.visualization === null &&
    reference.documentId &&
    reference.documentType?.startsWith("simulation_")
  ) {
    unit.visualization = {
      ...emptyVisualization(),
      label: "simulation reference",
      referenceDocumentId: reference.documentId,
      referenceDocumentName: reference.documentName,
      simulationName: reference.documentName,
      knowledgeBaseIds: reference.knowledgeBaseId
        ? [reference.knowledgeBaseId]
        : [...unit.knowledgeBaseIds],
    };
  }
}
