/** The practicality board derived from the published gates and the practicality events. */

import type { VisualizationSpecRecord } from "../../server/visualizationCache";
import { stripInlineMarks } from "../../report/text/richText";
import { isObject, numberOf, objectList, textList, textOf } from "../eventFields";
import type { RunEvent, Synthesis } from "../runState";

export type Verdict = "pending" | "pass" | "conditional" | "fail";
export type GateStatus = "idle" | "evaluating" | "complete";

export interface PracticalityClaim {
  id: string;
  title: string;
  excerpt: string;
  contributingUnits: string[];
}

export interface PracticalityUnit {
  id: string;
  name: string;
  rule: string;
  status: GateStatus;
  verdict: Verdict;
  score: number | null;
  justification: string;
  risks: string[];
  challenges: string[];
  mitigations: string[];
  claim: PracticalityClaim | null;
  visualizationSpec: VisualizationSpecRecord | null;
  visualizationData: {
    score: number | null;
    verdict: Verdict;
    risks: number;
    challenges: number;
    mitigations: number;
  } | null;
}

/** A published practicality agent: the fields the board reads. */
export interface PracticalityAgent {
  readonly id?: string;
  readonly name?: string;
  readonly scoring_criteria?: string | null;
  readonly description?: string | null;
  readonly framework?: string | null;
}

export interface BoardAggregate {
  pass: number;
  conditional: number;
  fail: number;
  pending: number;
  overall: number | null;
}

export interface PracticalityBoard {
  units: PracticalityUnit[];
  aggregate: BoardAggregate;
  columnCount: number;
}

const DEFAULT_RULE = "General feasibility constraints";
const VERDICTS = new Set(["pass", "conditional", "fail"]);

export function verdictFor(score: number | null, threshold: number): Verdict {
  if (score === null) return "pending";
  if (score >= threshold) return "pass";
  return score >= 50 ? "conditional" : "fail";
}

export function columnCountFor(count: number): number {
  if (count <= 1) return 1;
  if (count <= 4) return 2;
  return count <= 6 ? 3 : 4;
}

/** A score as the board keeps it: an integer from 0 to 100. */
export function boardScore(score: number): number {
  return Math.min(100, Math.max(0, Math.round(score)));
}

function trimmedText(value: unknown): string {
  return typeof value === "string" ? value.trim() : "";
}

function newGate(id: string, name: string, rule: string): PracticalityUnit {
  return {
    id,
    name,
    rule,
    status: "idle",
    verdict: "pending",
    score: null,
    justification: "",
    risks: [],
    challenges: [],
    mitigations: [],
    claim: null,
    visualizationSpec: null,
    visualizationData: null,
  };
}

function gateOfAgent(agent: PracticalityAgent): PracticalityUnit {
  const id = textOf(agent.id) || textOf(agent.name);
  const name = textOf(agent.name) || textOf(agent.id) || "Practicality unit";
  const rule =
    trimmedText(agent.scoring_criteria) ||
    trimmedText(agent.description) ||
    trimmedText(agent.framework) ||
    DEFAULT_RULE;
  return newGate(id, name, rule);
}

/**
 * The gates the board starts from: the published agents, narrowed to the units the server
 * announced in its last "practicality_units_selected" event when it named any.
 */
export function selectedGates(
  agents: readonly PracticalityAgent[],
  events: readonly RunEvent[],
): PracticalityUnit[] {
  let selection: RunEvent | null = null;
  for (const event of events) if (event.type === "practicality_units_selected") selection = event;
  const ids = selection ? textList(selection.selected_agent_ids) : [];
  if (!selection || ids.length === 0) return agents.map(gateOfAgent);
  const announced = objectList(selection.selected_agents);
  const gates: PracticalityUnit[] = [];
  for (const id of ids) {
    const agent = agents.find((candidate) => candidate.id === id);
    if (agent) {
      gates.push(gateOfAgent(agent));
      continue;
    }
    const described = announced.find((candidate) => candidate.id === id);
    if (described) {
      gates.push(
        newGate(id, textOf(described.name) || id, trimmedText(described.rule) || DEFAULT_RULE),
      );
    }
  }
  return gates;
}

function claimOf(event: RunEvent, syntheses: readonly Synthesis[]): PracticalityClaim | null {
  const ref = textOf(event.claim_id) || textOf(event.rec_id);
  const synthesis = ref ? (syntheses.find((candidate) => candidate.id === ref) ?? null) : null;
  const title = textOf(event.claim_title) || synthesis?.title || (ref ? `Claim ${ref}` : "");
  const excerpt = textOf(event.claim_excerpt) || synthesis?.content || "";
  if (!ref && !title && !excerpt && !synthesis) return null;
  const contributors = textList(event.contributing_units);
  return {
    id: ref || synthesis?.id || "claim",
    title: title || "Synthesized claim",
    excerpt,
    contributingUnits:
      contributors.length > 0 ? contributors : [...(synthesis?.contributingUnits ?? [])],
  };
}

const GATE_EVENTS = new Set([
  "practicality_unit_started",
  "practicality_unit_complete",
  "feasibility_score",
]);

export function buildPracticalityBoard(
  agents: readonly PracticalityAgent[],
  events: readonly RunEvent[],
  legacyScores: Readonly<Record<string, number>>,
  activeAgent: string | null,
  threshold: number,
  syntheses: readonly Synthesis[],
): PracticalityBoard {
  const byId = new Map<string, PracticalityUnit>();
  const idByName = new Map<string, string>();
  const add = (gate: PracticalityUnit) => {
    byId.set(gate.id, gate);
    idByName.set(gate.name, gate.id);
  };
  for (const gate of selectedGates(agents, events)) add(gate);

  for (const event of events) {
    if (!GATE_EVENTS.has(event.type)) continue;
    const eventName = textOf(event.unit_name) || textOf(event.agent_name);
    const key =
      textOf(event.unit_id) ||
      textOf(event.agent_id) ||
      (eventName ? (idByName.get(eventName) ?? eventName) : "practicality-unit");
    let gate = byId.get(key);
    if (!gate) {
      gate = newGate(key, eventName || key, textOf(event.rule) || DEFAULT_RULE);
      add(gate);
    }
    if (textOf(event.rule)) gate.rule = event.rule as string;
    const claim = claimOf(event, syntheses);
    if (claim) gate.claim = claim;
    if (event.type === "practicality_unit_started") {
      if (gate.status !== "complete") gate.status = "evaluating";
      continue;
    }
    const score = numberOf(event.score);
    if (score !== null) {
      gate.score = boardScore(score);
      gate.verdict =
        typeof event.verdict === "string" && VERDICTS.has(event.verdict)
          ? (event.verdict as Verdict)
          : verdictFor(gate.score, threshold);
    }
    gate.status = "complete";
    gate.justification =
      textOf(event.justification) || textOf(event.reasoning) || gate.justification;
    gate.risks = textList(event.risks);
    gate.challenges = textList(event.challenges);
    gate.mitigations = textList(event.mitigations);
    if (isObject(event.visualization_spec)) gate.visualizationSpec = event.visualization_spec;
    gate.visualizationData = {
      score: gate.score,
      verdict: gate.verdict,
      risks: gate.risks.length,
      challenges: gate.challenges.length,
      mitigations: gate.mitigations.length,
    };
  }

  for (const [agentName, recorded] of Object.entries(legacyScores)) {
    const gate = byId.get(idByName.get(agentName) ?? agentName);
    if (gate && gate.score === null && Number.isFinite(recorded)) {
      gate.score = boardScore(recorded);
      gate.verdict = verdictFor(gate.score, threshold);
      gate.status = "complete";
    }
  }

  if (activeAgent) {
    const gate = byId.get(idByName.get(activeAgent) ?? "");
    if (gate && gate.status === "idle") gate.status = "evaluating";
  }

  const units = [...byId.values()];
  return {
    units,
    aggregate: aggregateOf(units),
    columnCount: columnCountFor(Math.max(units.length, 1)),
  };
}

function aggregateOf(units: readonly PracticalityUnit[]): BoardAggregate {
  const aggregate: BoardAggregate = { pass: 0, conditional: 0, fail: 0, pending: 0, overall: null };
  const scores: number[] = [];
  for (const unit of units) {
    aggregate[unit.verdict] += 1;
    if (unit.score !== null) scores.push(unit.score);
  }
  if (scores.length > 0) {
    aggregate.overall = Math.round(scores.reduce((sum, score) => sum + score, 0) / scores.length);
  }
  return aggregate;
}

const STATUS_ORDER: Record<GateStatus, number> = { evaluating: 0, complete: 1, idle: 2 };
export const VISIBLE_GATES = 8;

/** The cells in the grid (busiest and best first, at most 8) and the rest, in board order. */
export function splitVisibleGates(units: readonly PracticalityUnit[]) {
  const ranked = units
    .map((unit, index) => ({ unit, index }))
    .sort(
      (a, b) =>
        STATUS_ORDER[a.unit.status] - STATUS_ORDER[b.unit.status] ||
        (b.unit.score ?? -1) - (a.unit.score ?? -1) ||
        a.index - b.index,
    );
  const visible = ranked.slice(0, VISIBLE_GATES);
  const shown = new Set(visible.map((entry) => entry.index));
  return {
    visible: visible.map((entry) => entry.unit),
    additional: units.filter((_unit, index) => !shown.has(index)),
  };
}

/** A rule written in light markup, as one line of plain text. */
export function ruleAsPlainText(rule: string): string {
  return stripInlineMarks(rule.replace(/^\s*#{1,6}\s+/gm, ""))
    .replace(/[|\s]+/g, " ")
    .trim();
}

export function shortenText(text: string, limit: number): string {
  return text.length <= limit ? text : `${text.slice(0, limit - 1).trim()}...`;
}

/** A score as the cell shows it: at least two digits, "--" without one. */
export function scoreLabel(score: number | null): string {
  return score === null ? "--" : String(score).padStart(2, "0");
}
