// The rich-text model: model-written Markdown-like text as a flat list of blocks
// (headings, paragraphs, tables, lists) and inline runs (plain, strong, emphasis, code).

import { isTableSeparator, outerPipesRemoved } from "./tables";
import { isSpace, replaceLinks } from "./scan";

export type RichBlock =
  | { readonly type: "heading"; readonly level: 3 | 4 | 5 | 6; readonly text: string }
  | { readonly type: "paragraph"; readonly text: string }
  | {
      readonly type: "table";
      readonly headers: readonly string[];
      readonly rows: readonly (readonly string[])[];
    }
  | { readonly type: "list"; readonly ordered: boolean; readonly items: readonly string[] };

export type InlineRun = {
  readonly kind: "text" | "strong" | "emphasis" | "code";
  readonly text: string;
};

/** Upper-case section labels that models write as "LABEL: text". */
export const labelHeadings: readonly string[] = [
  "SOLUTION",
  "REASONING",
  "MERGED SOLUTION",
  "SYNTHESIS",
  "KEY RISKS",
  "IMPLEMENTATION CHALLENGES",
  "MITIGATIONS",
];

const LABEL_LINE = new RegExp(`^(${labelHeadings.join("|")})\\s*:\\s*(.*)$`, "i");
const LIST_ITEM = /^\s*(?:[-*+]\s+|\d+\.\s+)/;
const ORDERED_ITEM = /^\s*\d+\.\s+/;

/** Links become their labels; escaped "*", "_", "`" and "|" lose the backslash. */
export function resolveLinksAndEscapes(text: unknown): string {
  const source = typeof text === "string" ? text : "";
  return replaceLinks(source)
    .replace(/\\([*_`|])/g, "$1")
    .trim();
}

/** Text without its paired bold, code and italic marks. */
export function stripInlineMarks(text: unknown): string {
  if (typeof text === "string" && !/[[\\*_`]/.test(text)) return text.trim();
  return resolveLinksAndEscapes(text)
    .replace(/\*\*([^*]+)\*\*/g, "$1")
    .replace(/__([^_]+)__/g, "$1")
    .replace(/`([^`]+)`/g, "$1")
    .replace(/\*([^*]+)\*/g, "$1")
    .replace(/_([^_]+)_/g, "$1")
    .trim();
}

/** Cells of a rich-text table row with their marks removed; empty cells are dropped. */
export function splitRichCells(line: unknown): string[] {
  return outerPipesRemoved(line)
    .split("|")
    .map((cell) => stripInlineMarks(cell))
    .filter((cell) => cell !== "");
}

/** Lower case with every word's first character upper-cased ("KEY RISKS" gives "Key Risks"). */
export function titleCase(text: unknown): string {
  return (typeof text === "string" ? text : "")
    .toLowerCase()
    .replace(/\b\w/g, (first) => first.toUpperCase());
}

/** "practicality" for a table of practicality units with scores and risks or mitigations. */
export function richTableKind(headers: readonly string[]): "practicality" | "standard" {
  const normal = headers.map((header) =>
    String(header)
      .toLowerCase()
      .replace(/[^a-z0-9]+/g, " ")
      .trim(),
  );
  const some = (part: string) => normal.some((header) => header.includes(part));
  return some("practicality unit") && some("score") && (some("risk") || some("mitigation"))
    ? "practicality"
    : "standard";
}

const INLINE_MARK = /`[^`]+`|\*\*[^*]+\*\*|__[^_]+__|\*[^*]+\*|_[^_]+_/g;

/** Runs of plain, strong, emphasised and code text; marks do not nest. */
export function renderInlineMarks(text: unknown): InlineRun[] {
  const source = resolveLinksAndEscapes(text);
  const runs: InlineRun[] = [];
  const push = (kind: InlineRun["kind"], value: string) => {
    if (value !== "") runs.push({ kind, text: value });
  };
  let copied = 0;
  for (const match of source.matchAll(INLINE_MARK)) {
    const mark = match[0];
    push("text", source.slice(copied, match.index));
    if (mark.startsWith("`")) push("code", mark.slice(1, -1));
    else if (mark.startsWith("**") || mark.startsWith("__")) push("strong", mark.slice(2, -2));
    else push("emphasis", mark.slice(1, -1));
    copied = match.index + mark.length;
  }
  push("text", source.slice(copied));
  return runs;
}

/** Heading level and title of a line `^(#{1,6})\s+(.+?)\s*#*$`, or undefined. */
export function markdownHeading(line: string): { level: 3 | 4 | 5 | 6; title: string } | undefined {
  let hashes = 0;
  while (hashes < line.length && line.charCodeAt(hashes) === 35 && hashes < 7) hashes += 1;
  if (hashes < 1 || hashes > 6) return undefined;
  let at = hashes;
  while (at < line.length && isSpace(line.charCodeAt(at))) at += 1;
  if (at === hashes || at === line.length) return undefined;
  // The title is as short as possible before trailing blanks and "#" marks, at least one character.
  let end = line.length;
  while (end > at && line.charCodeAt(end - 1) === 35) end -= 1;
  while (end > at && isSpace(line.charCodeAt(end - 1))) end -= 1;
  const raw = line.slice(at, Math.max(end, at + 1));
  if (/[\n\r\u2028\u2029]/.test(raw)) return undefined;
  const title = raw.replace(/#+$/, "");
  const level = Math.min(6, Math.max(3, hashes + 2)) as 3 | 4 | 5 | 6;
  return { level, title };
}

function isHorizontalRule(trimmed: string): boolean {
  return trimmed.length >= 3 && /^-+$/.test(trimmed);
}

/** Parses model text into blocks in document order; no input makes it fail. */
export function parseRichText(text: unknown): RichBlock[] {
  const lines = (typeof text === "string" ? text : "").replace(/\r\n/g, "\n").split("\n");
  const blocks: RichBlock[] = [];
  let pending: string[] = [];
  const flush = () => {
    if (pending.length === 0) return;
    const joined = pending
      .map((line) => line.trim())
      .filter((line) => line !== "")
      .join(" ");
    if (joined !== "") blocks.push({ type: "paragraph", text: joined });
    pending = [];
  };

  let index = 0;
  while (index < lines.length) {
    const line = lines[index];
    const trimmed = line.trim();
    if (trimmed === "" || isHorizontalRule(trimmed)) {
      flush();
      index += 1;
      continue;
    }
    const label = LABEL_LINE.exec(trimmed);
    if (label) {
      flush();
      blocks.push({ type: "heading", level: 4, text: titleCase(label[1]) });
      const rest = label[2].trim();
      if (rest !== "") blocks.push({ type: "paragraph", text: rest });
      index += 1;
      continue;
    }
    const heading = trimmed.startsWith("#") ? markdownHeading(trimmed) : undefined;
    if (heading) {
      flush();
      blocks.push({ type: "heading", level: heading.level, text: stripInlineMarks(heading.title) });
      index += 1;
      continue;
    }
    if (trimmed.includes("|") && index + 1 < lines.length && isTableSeparator(lines[index + 1])) {
      flush();
      const headers = splitRichCells(trimmed);
      const rows: string[][] = [];
      index += 2;
      while (index < lines.length && lines[index].includes("|")) {
        const cells = splitRichCells(lines[index]);
        if (cells.length >= 2) rows.push(cells);
        index += 1;
      }
      if (headers.length >= 2 && rows.length > 0) blocks.push({ type: "table", headers, rows });
      continue;
    }
    if (LIST_ITEM.test(trimmed)) {
      flush();
      const ordered = ORDERED_ITEM.test(trimmed);
      const items: string[] = [];
      let item = trimmed;
      do {
        const itemText = stripInlineMarks(item.replace(LIST_ITEM, ""));
        if (itemText !== "") items.push(itemText);
        index += 1;
        item = lines[index];
      } while (index < lines.length && LIST_ITEM.test(item));
      // Items whose marks leave nothing are dropped; a list of none draws nothing.
      if (items.length > 0) blocks.push({ type: "list", ordered, items });
      continue;
    }
    pending.push(line);
    index += 1;
  }
  flush();
  return blocks;
}
