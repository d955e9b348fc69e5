// Visualization specs of simulations, framework documents and scraped sources,
// looked up once per artifact and version for the life of the interface.

import { apiRequest, isRecord, type ApiRequestOptions } from "./apiClient";

/**
 * The parts of a versioned chart description this cache relies on; the report
 * views read the rest.
 */
export interface VisualizationSpecRecord {
  readonly artifact_id?: string;
  readonly spec_version?: number | string;
  readonly [field: string]: unknown;
}

export interface VisualizationRequest {
  readonly artifactId: string;
  /** "simulation", "scraped_source", or anything else for a framework document. */
  readonly artifactKind: string;
  /** Knowledge bases to search, in order, for a framework document. */
  readonly knowledgeBaseIds?: readonly string[];
  readonly specVersion?: number | string;
}

/** A spec that does not exist is a normal miss with a fallback view, not a failure to log. */
const LOOKUP: ApiRequestOptions = { expectedStatuses: [404] };

type CachedSpec = Promise<VisualizationSpecRecord | undefined>;

const cache = new Map<string, CachedSpec>();

function cacheKey(artifactId: string, version: number | string | undefined): string {
  return `${artifactId}:${version ?? "latest"}`;
}

/** The chart description an answer carries, with its version taken from the answer when that is set. */
export function specFromAnswer(answer: unknown): VisualizationSpecRecord | undefined {
  if (!isRecord(answer) || !isRecord(answer.visualization_spec)) return undefined;
  const spec = answer.visualization_spec as VisualizationSpecRecord;
  const version = answer.visualization_spec_version;
  if (version !== undefined && version !== null && version !== spec.spec_version) {
    return { ...spec, spec_version: version as number | string };
  }
  return spec;
}

function storeSettled(spec: VisualizationSpecRecord, fallbackId: string): void {
  const id = typeof spec.artifact_id === "string" ? spec.artifact_id : fallbackId;
  cache.set(cacheKey(id, spec.spec_version), Promise.resolve(spec));
}

async function lookUp(request: VisualizationRequest): Promise<VisualizationSpecRecord | undefined> {
  const id = encodeURIComponent(request.artifactId);
  if (request.artifactKind === "simulation") {
    return specFromAnswer(await apiRequest(`/simulations/${id}/visualization-spec`, LOOKUP));
  }
  if (request.artifactKind === "scraped_source") {
    return specFromAnswer(await apiRequest(`/scraped-sources/${id}`, LOOKUP));
  }
  for (const kbId of request.knowledgeBaseIds ?? []) {
    try {
      const answer = await apiRequest(
        `/knowledge-bases/${encodeURIComponent(kbId)}/documents/${id}/content`,
        LOOKUP,
      );
      const spec = specFromAnswer(answer);
      if (spec) return spec;
    } catch {
      // Not in this knowledge base; try the next one.
    }
  }
  return undefined;
}

/**
 * The chart description of an artifact, or nothing. Simultaneous requests share one lookup and
 * every outcome stays cached, a missing spec included. Never raises.
 */
export function fetchVisualizationSpec(
  request: VisualizationRequest,
): Promise<VisualizationSpecRecord | undefined> {
  const key = cacheKey(request.artifactId, request.specVersion);
  const cached = cache.get(key);
  if (cached) return cached;
  const pending = lookUp(request).then(
    (spec) => {
      if (spec) storeSettled(spec, request.artifactId);
      return spec;
    },
    () => undefined,
  );
  cache.set(key, pending);
  return pending;
}

/** Keeps a spec that arrived with an analysis event, so no request is needed for it. */
export function primeVisualizationSpec(spec: VisualizationSpecRecord | null | undefined): void {
  if (!spec || typeof spec.artifact_id !== "string") return;
  storeSettled(spec, spec.artifact_id);
}

/** Forgets every cached spec (tests start each case from an empty cache). */
export function clearVisualizationCache(): void {
  cache.clear();
}
