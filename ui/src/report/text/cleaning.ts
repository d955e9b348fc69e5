// Response cleaning: pipeline boilerplate and score lines out, practicality tables kept.

import { isBoilerplate, mayBeBoilerplate, plainText } from "./primitives";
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
/** Characters that plain text removes or reads as a line break inside a line. */
const MARKUP_OR_BREAK = /[[*_`>#\r\u2028\u2029]/;
const NOISE_ROW =
  /\b(?:no recommendation was provided|phantom-subject|empty payload|review explicitly before acting|score unavailable)\b/i;

/** A status, score or rule line that has no place in a report. */
export function isNoiseLine(line: string): boolean {
  if (typeof line !== "string") return false;
  // A line without marks, links or inner line breaks has the same words in its plain text,
  // only with blanks collapsed and a list marker gone: without a "/" and without a
  // boilerplate word it can only be a rule line.
  if (!MARKUP_OR_BREAK.test(line) && !line.includes("/") && !mayBeBoilerplate(line)) {
    return RULE_LINE.test(line) && plainText(line) !== "";
  }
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
  // Without marks or links a header names its "mitigations" column in the line itself.
  if (!MARKUP_OR_BREAK.test(line) && !/mitigations/i.test(line)) return false;
  const cells = splitTableCells(line).map((cell) => cell.toLowerCase());
  return cells.length >= 4 && practicalityHeaders.every((header) => cells.includes(header));
}

/** The response without boilerplate and score lines; practicality tables stay whole. */
export function cleanResponseText(text: unknown): string {
  if (typeof text !== "string") return "";
  const source = text.replace(/\r\n/g, "\n");
  // Runs of kept lines are copied as slices of the source, and a blank line that follows a
  // kept blank line is left out (the text keeps no more than one blank line in a row):
  // joining thousands of line strings, or rewriting the whole text once more, costs far
  // more than joining a few long runs.
  const runs: string[] = [];
  let runStart = -1;
  let runEnd = 0;
  let lastKeptBlank = false;
  let inPracticalityTable = false;
  for (let lineStart = 0; lineStart <= source.length;) {
    const newline = source.indexOf("\n", lineStart);
    const lineEnd = newline === -1 ? source.length : newline;
    const line = source.slice(lineStart, lineEnd);
    let keep: boolean;
    if (inPracticalityTable && (line.includes("|") || isTableSeparator(line))) {
      keep = !isNoiseRow(line);
    } else {
      inPracticalityTable = isPracticalityHeaderLine(line);
      keep = inPracticalityTable || !isNoiseLine(line);
    }
    if (keep && line === "") {
      keep = !lastKeptBlank;
      lastKeptBlank = true;
    } else if (keep) {
      lastKeptBlank = false;
    }
    if (keep) {
      if (runStart === -1) runStart = lineStart;
      runEnd = lineEnd;
    } else if (runStart !== -1) {
      runs.push(source.slice(runStart, runEnd));
      runStart = -1;
    }
    lineStart = lineEnd + 1;
  }
  if (runStart !== -1) runs.push(source.slice(runStart, runEnd));
  return (runs.length === 1 ? runs[0] : runs.join("\n")).trim();
}
