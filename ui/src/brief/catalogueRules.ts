/** How the loaded catalogue shapes the inputs: agent networks, density bounds, pruned selections. */

import type { Agent, DensityBounds } from "../server/apiClient";
import type { AnalysisInputs, DensityBoundsRange } from "./runInputs";

export function agentsOfNetwork(
  agents: readonly Agent[],
  network: "theory" | "practicality",
): Agent[] {
  return agents.filter((agent) => agent.network_type === network);
}

/** Distinct knowledge bases of the published theory agents, in first-seen order. */
export function theoryKnowledgeBaseIds(agents: readonly Agent[]): string[] {
  const ids = new Set<string>();
  for (const agent of agentsOfNetwork(agents, "theory")) {
    if (!Array.isArray(agent.knowledge_base_ids)) continue;
    for (const id of agent.knowledge_base_ids) if (typeof id === "string") ids.add(id);
  }
  return [...ids];
}

/** The density range a server answer gives, or null when it carries no tokens. */
export function boundsFromServer(answer: DensityBounds | undefined): DensityBoundsRange | null {
  const sum = answer?.sum_all_doc_tokens;
  if (typeof sum !== "number" || !Number.isFinite(sum) || sum <= 0) return null;
  const min = typeof answer?.min_doc_tokens === "number" ? answer.min_doc_tokens : 0;
  return { min: Math.max(min, 500), max: sum };
}

/** New bounds pull the manual density into range (raised to the minimum, then capped). */
export function clampManualDensity(
  inputs: AnalysisInputs,
  bounds: DensityBoundsRange,
): AnalysisInputs {
  const manual = Math.min(Math.max(inputs.knowledgeDensity.manual, bounds.min), bounds.max);
  if (manual === inputs.knowledgeDensity.manual) return inputs;
  return { ...inputs, knowledgeDensity: { ...inputs.knowledgeDensity, manual } };
}

/** Selections keep only ids that are still published agents of the same network. */
export function pruneSelections(inputs: AnalysisInputs, agents: readonly Agent[]): AnalysisInputs {
  const ids = (network: "theory" | "practicality") =>
    new Set(agentsOfNetwork(agents, network).map((agent) => agent.id));
  const theory = ids("theory");
  const practicality = ids("practicality");
  const selectedTheoryAgentIds = inputs.selectedTheoryAgentIds.filter((id) => theory.has(id));
  const selectedPracticalityAgentIds = inputs.selectedPracticalityAgentIds.filter((id) =>
    practicality.has(id),
  );
  if (
    selectedTheoryAgentIds.length === inputs.selectedTheoryAgentIds.length &&
    selectedPracticalityAgentIds.length === inputs.selectedPracticalityAgentIds.length
  ) {
    return inputs;
  }
  return { ...inputs, selectedTheoryAgentIds, selectedPracticalityAgentIds };
}
