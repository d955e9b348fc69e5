// Pipe tables in model text: separator lines, cells, titles and the table extraction
// the report's financial and comparison tables come from.

import { isBoilerplate, normalizedKey, plainText } from "./primitives";
import { isSpace } from "./scan";

/** A table found in a response: plain-text headers and rows. */
export interface ResponseTable {
  readonly id: string;
  readonly title: string;
  readonly headers: readonly string[];
  readonly rows: readonly (readonly string[])[];
}

const PIPE = 124;

function isSeparatorChar(code: number): boolean {
  return code === PIPE || code === 58 /* : */ || code === 45 /* - */ || isSpace(code);
}

/**
 * True for a Markdown table separator line, `^\s*\|?[\s:-]+\|[\s|:-]*\|?\s*$`: only blanks,
 * colons, dashes and pipes, with a pipe that follows at least one other such character
 * (a line starting with a pipe needs a second pipe further on). Scanned once, so a long
 * run of blanks costs no backtracking.
 */
export function isTableSeparator(line: unknown): boolean {
  if (typeof line !== "string") return false;
  let firstPipe = -1;
  let secondPipe = -1;
  for (let at = 0; at < line.length; at += 1) {
    const code = line.charCodeAt(at);
    if (!isSeparatorChar(code)) return false;
    if (code !== PIPE) continue;
    if (firstPipe === -1) firstPipe = at;
    else if (secondPipe === -1) secondPipe = at;
  }
  if (firstPipe === -1) return false;
  if (firstPipe > 0) return true;
  return secondPipe >= firstPipe + 2;
}

/** Cells of a pipe row: outer pipes removed, each cell plain text, empty cells dropped. */
export function splitTableCells(line: unknown): string[] {
  return outerPipesRemoved(line)
    .split("|")
    .map((cell) => plainText(cell))
    .filter((cell) => cell !== "");
}

/** The trimmed line without one leading and one trailing "|". */
export function outerPipesRemoved(line: unknown): string {
  let text = typeof line === "string" ? line.trim() : "";
  if (text.startsWith("|")) text = text.slice(1);
  if (text.endsWith("|")) text = text.slice(0, -1);
  return text;
}

/** The nearest of the four lines above `index` with plain text and no pipe, "#" removed. */
export function tableTitleAbove(lines: readonly string[], index: number): string | undefined {
  for (let at = index - 1; at >= 0 && at >= index - 4; at -= 1) {
    const plain = plainText(lines[at]);
    if (plain !== "" && !plain.includes("|")) {
      const title = plain.replace(/^[#\s]+/, "");
      return title === "" ? undefined : title;
    }
  }
  return undefined;
}

/** Every distinct pipe table with at least one row, titled by the line above it. */
export function extractPipeTables(text: unknown): ResponseTable[] {
  const source = typeof text === "string" ? text : "";
  // Splitting at a plain "\n" is much quicker than at a pattern; most texts have no "\r".
  const lines = source.includes("\r") ? source.split(/\r?\n/) : source.split("\n");
  const tables: ResponseTable[] = [];
  const seenKeys = new Set<string>();
  let index = 0;
  while (index < lines.length - 1) {
    const line = lines[index];
    const headers =
      line.includes("|") && isTableSeparator(lines[index + 1]) ? splitTableCells(line) : [];
    if (headers.length < 2) {
      index += 1;
      continue;
    }
    let end = index + 2;
    const rows: string[][] = [];
    while (end < lines.length && lines[end].includes("|")) {
      const cells = splitTableCells(lines[end]);
      if (cells.length >= 2 && !cells.some((cell) => isBoilerplate(cell))) rows.push(cells);
      end += 1;
    }
    if (rows.length === 0) {
      // A table starting inside this body would have a part of the same rejected rows.
      index = Math.max(index + 1, end);
      continue;
    }
    const title = tableTitleAbove(lines, index) ?? `Table ${tables.length + 1}`;
    const key = [...headers, ...rows.slice(0, 6).flat()].map(normalizedKey).join("|");
    if (!seenKeys.has(key)) {
      seenKeys.add(key);
      tables.push({ id: `table-${tables.length + 1}`, title, headers, rows });
    }
    index = end;
  }
  return tables;
}
