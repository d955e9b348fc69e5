/**
 * Recommendations written out in a stored response text, read back as records. A text holds
 * them when, under a heading "## Recommendations" or "## Vetoed Solutions", each item is a
 * "### <title>" block written as `composeResponseText` writes one (content, then a paragraph
 * "Reasoning: ...", then "Next steps:"), optionally opened by its practicality review:
 *
 *     Practicality review: 87.2 of 100 (approved)     or   Practicality review: not scored (validation incomplete)
 *
 *     | Practicality unit | Score | Risks | Mitigations |
 *     | --- | --- | --- | --- |
 *     | Budget Realism | 91 | <risk> | <its mitigation> |
 *
 * The records carry the same fields a live run's final record gives, so a history entry shows
 * the recommendations, scores and risks the live report showed.
 */

import { isPracticalityHeaderLine } from "../text/cleaning";
import { isTableSeparator, splitTableCells } from "../text/tables";
import type { RecommendationRecord } from "./model";

export interface TextRecommendations {
  readonly recommendations: RecommendationRecord[];
  readonly vetoed: RecommendationRecord[];
  /** The text without the review lines and review tables, which the records now hold. */
  readonly text: string;
  /** Only the recommendation lists of that text: what a live run's composed text holds. */
  readonly listed: string;
}

const LIST_HEADING = /^\s{0,3}##\s+(recommendations|vetoed solutions)\s*#*\s*$/i;
const UPPER_HEADING = /^\s{0,3}#{1,3}\s/;
const ITEM_HEADING = /^\s{0,3}###\s+(.+?)\s*#*\s*$/;
const REVIEW_LINE =
  /^\s*Practicality review:\s*(?:(\d{1,3}(?:\.\d+)?)\s*(?:\/|of)\s*100|not scored)\s*\(([^)]*)\)\s*$/i;
const REASONING = /^Reasoning:\s*/;
const NEXT_STEPS = /^Next steps:\s*$/;

interface GateEntry {
  score: number | null;
  risks: string[];
  mitigations: string[];
}

/** Rows "gate | score | risk | mitigation", consecutive rows of one gate as one entry. */
function gateEntries(rows: readonly string[]): GateEntry[] {
  const entries: (GateEntry & { gate: string })[] = [];
  for (const row of rows) {
    const [gate = "", score = "", risk = "", mitigation = ""] = splitTableCells(row);
    const value = Number(score);
    const last = entries.at(-1);
    const entry =
      last && last.gate === gate && last.score === value
        ? last
        : { gate, score: Number.isFinite(value) ? value : null, risks: [], mitigations: [] };
    if (entry !== last) entries.push(entry);
    entry.risks.push(risk);
    entry.mitigations.push(mitigation);
  }
  return entries.map(({ score, risks, mitigations }) => ({ score, risks, mitigations }));
}

/** Content, reasoning and steps of a block body, as `composeResponseText` lays them out. */
function splitBody(lines: readonly string[]): { content: string; reasoning: string | null } {
  let reasoningAt = -1;
  let stepsAt = lines.length;
  lines.forEach((line, index) => {
    const paragraphStart = index === 0 || lines[index - 1].trim() === "";
    if (!paragraphStart) return;
    if (REASONING.test(line) && reasoningAt === -1) reasoningAt = index;
    if (NEXT_STEPS.test(line) && stepsAt === lines.length) stepsAt = index;
  });
  const contentEnd = Math.min(reasoningAt === -1 ? lines.length : reasoningAt, stepsAt);
  const content = lines.slice(0, contentEnd).join("\n").trim();
  if (reasoningAt === -1) return { content, reasoning: null };
  let reasoningEnd = reasoningAt;
  while (reasoningEnd < lines.length && lines[reasoningEnd].trim() !== "") reasoningEnd += 1;
  const reasoning = lines.slice(reasoningAt, reasoningEnd).join("\n").replace(REASONING, "").trim();
  return { content, reasoning: reasoning === "" ? null : reasoning };
}

/** One "### title" block: its record, and the body lines that stay in the text. */
function readBlock(title: string, body: readonly string[]) {
  let at = 0;
  const skipBlank = () => {
    while (at < body.length && body[at].trim() === "") at += 1;
  };
  skipBlank();
  const review = at < body.length ? REVIEW_LINE.exec(body[at]) : null;
  const removed = new Set<number>();
  let entries: GateEntry[] = [];
  if (review) {
    removed.add(at);
    at += 1;
    skipBlank();
    if (
      at + 1 < body.length &&
      isPracticalityHeaderLine(body[at]) &&
      isTableSeparator(body[at + 1])
    ) {
      const first = at;
      at += 2;
      while (at < body.length && body[at].includes("|")) at += 1;
      entries = gateEntries(body.slice(first + 2, at));
      for (let index = first; index < at; index += 1) removed.add(index);
    }
  }
  const kept = body.filter((_, index) => !removed.has(index));
  const { content, reasoning } = splitBody(removed.size > 0 ? body.slice(at) : body);
  const score = review?.[1] !== undefined ? Number(review[1]) : undefined;
  const record: RecommendationRecord = {
    title,
    content,
    ...(reasoning !== null ? { reasoning } : {}),
    ...(review ? { validation_state: review[2].trim() } : {}),
    ...(score !== undefined ? { average_feasibility: score, score_available: true } : {}),
    ...(review && score === undefined ? { score_available: false } : {}),
    feasibility_scores: entries,
  };
  return { record, kept };
}

/** The recommendation blocks of a text, or null when it holds none. */
export function readRecommendationBlocks(text: string): TextRecommendations | null {
  const lines = text.replace(/\r\n/g, "\n").split("\n");
  const recommendations: RecommendationRecord[] = [];
  const vetoed: RecommendationRecord[] = [];
  const out: string[] = [];
  const listed: string[] = [];
  let list: RecommendationRecord[] | null = null;
  let at = 0;
  while (at < lines.length) {
    const line = lines[at];
    const listHeading = LIST_HEADING.exec(line);
    if (listHeading) {
      list = listHeading[1].toLowerCase() === "recommendations" ? recommendations : vetoed;
    } else if (UPPER_HEADING.test(line) && !ITEM_HEADING.test(line)) {
      list = null;
    }
    const item = list ? ITEM_HEADING.exec(line) : null;
    if (!list || !item) {
      out.push(line);
      if (list) listed.push(line);
      at += 1;
      continue;
    }
    let end = at + 1;
    while (end < lines.length && !UPPER_HEADING.test(lines[end])) end += 1;
    const { record, kept } = readBlock(item[1], lines.slice(at + 1, end));
    list.push(record);
    out.push(line, ...kept);
    listed.push(line, ...kept);
    at = end;
  }
  if (recommendations.length === 0 && vetoed.length === 0) return null;
  return { recommendations, vetoed, text: out.join("\n"), listed: listed.join("\n") };
}
