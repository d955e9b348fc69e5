/** Which visualization specs the theory field needs, under which cache keys, and which one a tile shows. */

import type {
  VisualizationRequest,
  VisualizationSpecRecord,
} from "../../server/visualizationCache";
import type { TheoryUnit } from "./theoryUnits";

export type SpecCache = ReadonlyMap<string, VisualizationSpecRecord>;

export interface SpecNeed {
  key: string;
  /** A spec the event carried (stored as is), or a request for one. */
  spec?: VisualizationSpecRecord;
  request?: VisualizationRequest;
}

export function specNeeds(units: readonly TheoryUnit[]): SpecNeed[] {
  const needs: SpecNeed[] = [];
  for (const unit of units) {
    const visualization = unit.visualization;
    if (visualization?.spec) {
      const artifact = visualization.spec.artifact_id;
      const id = visualization.simulationId || (typeof artifact === "string" ? artifact : "");
      needs.push({ key: `simulation:${id}`, spec: visualization.spec });
    } else if (visualization?.simulationId) {
      needs.push({
        key: `simulation:${visualization.simulationId}`,
        request: { artifactKind: "simulation", artifactId: visualization.simulationId },
      });
    } else if (visualization?.referenceDocumentId) {
      needs.push({
        key: `simulation-document:${visualization.referenceDocumentId}`,
        request: {
          artifactKind: "framework",
          artifactId: visualization.referenceDocumentId,
          knowledgeBaseIds: visualization.knowledgeBaseIds,
        },
      });
    } else if (!visualization && unit.frameworkId && unit.knowledgeBaseIds.length > 0) {
      needs.push({
        key: `framework:${unit.frameworkId}`,
        request: {
          artifactKind: "framework",
          artifactId: unit.frameworkId,
          knowledgeBaseIds: unit.knowledgeBaseIds,
        },
      });
    }
  }
  return needs;
}

/** The chart description a tile shows: the visualization's own, else the cached one by simulation, document or framework. */
export function specForUnit(unit: TheoryUnit, cache: SpecCache): VisualizationSpecRecord | null {
  const visualization = unit.visualization;
  if (visualization?.spec) return visualization.spec;
  if (visualization?.simulationId)
    return cache.get(`simulation:${visualization.simulationId}`) ?? null;
  if (visualization?.referenceDocumentId) {
    return cache.get(`simulation-document:${visualization.referenceDocumentId}`) ?? null;
  }
  return cache.get(`framework:${unit.frameworkId}`) ?? null;
}
