// Response cleaning: pipeline boilerplate and score lines out, practicality tables kept.

import { isBoilerplate, plainText } from "./primitives";
import { isTableSeparator, splitTableCells } from "./tables";

/** Column headers of a practicality table, one row per practicality unit. */
export const practicalityHeaders: readonly string[] = [
  "practicality unit",
  "score",
  "risks",
  "mitigations",
];

const SCORE_OUT_OF_100 = /\b\d{1,3}\s*\/\s*100\b/;
const SCORE_WORD = /\b(?:practicality|criticality|score|calibration|unit|assessment)\b/i;
const ZERO_SCORE = /\b0\s*\/\s*100\b/;
const EMPTY_WORD = /\b(?:no recommendation|empty|phantom|unavailable)\b/i;
const RULE_LINE = /^\s*[-|:]+\s*$/;
const NOISE_ROW =
  /\b(?:no recommendation was provided|phantom-subject|empty payload|review explicitly before acting|score unavailable)\b/i;

/** A status, score or rule line that has no place in a report. */
export function isNoiseLine(line: string): boolean {
  const plain = plainText(line);
  if (plain === "") return false;
  if (isBoilerplate(plain) || RULE_LINE.test(line)) return true;
  // Both score rules need a "/"; most prose lines have none.
  if (!plain.includes("/")) return false;
  return (
    (SCORE_OUT_OF_100.test(plain) && SCORE_WORD.test(plain)) ||
    (ZERO_SCORE.test(plain) && EMPTY_WORD.test(plain))
  );
}

/** A row of a practicality table that only says something is missing. */
export function isNoiseRow(line: string): boolean {
  const plain = plainText(line);
  return plain !== "" && NOISE_ROW.test(plain);
}

/** The header line of a practicality table. */
export function isPracticalityHeaderLine(line: string): boolean {
  if (!line.includes("|")) return false;
  const cells = splitTableCells(line).map((cell) => cell.toLowerCase());
  return cells.length >= 4 && practicalityHeaders.every((header) => cells.includes(header));
}

/** The response without boilerplate and score lines; practicality tables stay whole. */
export function cleanResponseText(text: unknown): string {
  const lines = typeof text === "string" ? text.replace(/\r\n/g, "\n").split("\n") : [];
  const kept: string[] = [];
  let inPracticalityTable = false;
  for (const line of lines) {
    if (inPracticalityTable) {
      if (line.includes("|") || isTableSeparator(line)) {
        if (!isNoiseRow(line)) kept.push(line);
        continue;
      }
      inPracticalityTable = false;
    }
    if (isPracticalityHeaderLine(line)) {
      kept.push(line);
      inPracticalityTable = true;
    } else if (!isNoiseLine(line)) {
      kept.push(line);
    }
  }
  return kept
    .join("\n")
    .replace(/\n{3,}/g, "\n\n")
    .trim();
}
