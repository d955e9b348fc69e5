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

/** A Markdown heading's level and text (closing "#" marks removed), read without backtracking. */
function headingOf(line: string): { level: number; text: string } | null {
  const start = line.length - line.trimStart().length;
  if (start > 3) return null;
  let level = 0;
  while (line[start + level] === "#") level += 1;
  if (level === 0 || level > 6 || !/\s/.test(line[start + level] ?? "")) return null;
  const text = line.slice(start + level).trim();
  let end = text.length;
  while (end > 0 && text[end - 1] === "#") end -= 1;
  return { level, text: text.slice(0, end).trim() };
}

const isUpperHeading = (line: string) => (headingOf(line)?.level ?? 9) <= 3;
const LIST_TITLE = /^(recommendations|vetoed solutions)$/i;
const REVIEW_LINE =
  /^\s*Practicality review:\s*(?:(\d{1,3}(?:\.\d+)?)\s*(?:\/|of)\s*100|not scored)\s*\(([^)]*)\)\s*$/i;
const REASONING = /^Reasoning:\s*/;
const NEXT_STEPS = /^Next steps:\s*$/;

/** Rows "gate | score | risk | mitigation"; consecutive rows of one gate make one entry. */
function gateEntries(rows: readonly string[]) {
  const entries: { gate: string; score: number; risks: string[]; mitigations: string[] }[] = [];
  for (const row of rows) {
    const [gate = "", score = "", risk = "", mitigation = ""] = splitTableCells(row);
    let entry = entries.at(-1);
    if (!entry || entry.gate !== gate || entry.score !== Number(score)) {
      entry = { gate, score: Number(score), risks: [], mitigations: [] };
      entries.push(entry);
    }
    entry.risks.push(risk);
    entry.mitigations.push(mitigation);
  }
  return entries.map(({ score, risks, mitigations }) => ({ score, risks, mitigations }));
}

/** One "### title" block: its record, and the body lines that stay in the text. */
function readBlock(title: string, body: readonly string[]) {
  let at = 0;
  const skipBlank = () => {
    while (body[at]?.trim() === "") at += 1;
  };
  skipBlank();
  const review = REVIEW_LINE.exec(body[at] ?? "");
  let reviewEnd = 0;
  let entries: ReturnType<typeof gateEntries> = [];
  if (review) {
    at += 1;
    reviewEnd = at;
    skipBlank();
    if (isPracticalityHeaderLine(body[at] ?? "") && isTableSeparator(body[at + 1])) {
      const first = at + 2;
      at = first;
      while (body[at]?.includes("|")) at += 1;
      entries = gateEntries(body.slice(first, at));
      reviewEnd = at;
    }
  }
  const rest = body.slice(reviewEnd);
  // Content, then a paragraph "Reasoning: ...", then "Next steps:", as blocks are composed.
  const starts = (pattern: RegExp) =>
    rest.findIndex(
      (line, index) => pattern.test(line) && (index === 0 || rest[index - 1].trim() === ""),
    );
  const reasoningAt = starts(REASONING);
  const stepsAt = starts(NEXT_STEPS);
  const contentEnd = Math.min(...[reasoningAt, stepsAt, rest.length].filter((index) => index >= 0));
  let reasoning = "";
  if (reasoningAt >= 0) {
    let end = reasoningAt;
    while (rest[end]?.trim()) end += 1;
    reasoning = rest.slice(reasoningAt, end).join("\n").replace(REASONING, "").trim();
  }
  const score = review?.[1] === undefined ? undefined : Number(review[1]);
  const record: RecommendationRecord = {
    title,
    content: rest.slice(0, contentEnd).join("\n").trim(),
    ...(reasoning ? { reasoning } : {}),
    ...(review
      ? {
          validation_state: review[2].trim(),
          score_available: score !== undefined,
          ...(score !== undefined ? { average_feasibility: score } : {}),
        }
      : {}),
    feasibility_scores: entries,
  };
  return { record, kept: review ? rest : body };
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
    const heading = headingOf(line);
    if (heading?.level === 2 && LIST_TITLE.test(heading.text)) {
      list = heading.text.toLowerCase() === "recommendations" ? recommendations : vetoed;
    } else if (heading && heading.level < 3) {
      list = null;
    }
    const item = list && heading?.level === 3 && heading.text !== "" ? heading : null;
    if (!list || !item) {
      out.push(line);
      if (list) listed.push(line);
      at += 1;
      continue;
    }
    let end = at + 1;
    while (end < lines.length && !isUpperHeading(lines[end])) end += 1;
    const { record, kept } = readBlock(item.text, lines.slice(at + 1, end));
    list.push(record);
    out.push(line, ...kept);
    listed.push(line, ...kept);
    at = end;
  }
  if (recommendations.length === 0 && vetoed.length === 0) return null;
  return { recommendations, vetoed, text: out.join("\n"), listed: listed.join("\n") };
}
