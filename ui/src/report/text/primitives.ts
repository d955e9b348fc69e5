// Text primitives the report extraction rests on: plain text, comparison keys, sentences,
// word truncation, keyword tests, number extraction, boilerplate and de-duplication.
// Pure and total: missing text counts as empty text.

import { bulletMarkerEnd, isSpace, numberMarkerEnd, replaceLinks, stripLineMarkers } from "./scan";

/** Pipeline status texts that must never reach a report (tested on collapsed whitespace). */
export const boilerplatePatterns: readonly RegExp[] = [
  /\bdomain\s*&\s*accounting\s*gate\b/i,
  /\bno deterministic benchmark correction was triggered\b/i,
  /\banalytical stream\s*\d+\s*\/\s*\d+\b/i,
  /\btheory unit\s+dynamic-unit-\d+\b/i,
  /\bdynamic-unit-\d+\b/i,
  /\bphantom-subject\b/i,
  /\bempty payload\b/i,
  /\bno recommendation was provided\b/i,
  /\breview explicitly before acting\b/i,
  /\bscore unavailable\b/i,
  /\bvalidation did not complete\b/i,
  /\bno approved recommendation survived practicality review\b/i,
  /\bpracticality verdict:\s*(?:fail|conditional|pass)\b/i,
  /\bcriticality calibration\b/i,
  /\bpercentile of comparables\b/i,
  /\bcaution threshold\b/i,
];

/** Text of a value that may be missing: anything but a string counts as empty. */
export function textOf(value: unknown): string {
  return typeof value === "string" ? value : "";
}

/** Markdown-like text reduced to one line of plain words. */
export function plainText(text: unknown): string {
  let out = replaceLinks(textOf(text)).replace(/[*_`>#]+/g, "");
  // Line markers need a marker followed by a blank; most lines of prose have neither.
  if (MAY_HAVE_LINE_MARKER.test(out)) {
    out = stripLineMarkers(out, bulletMarkerEnd);
    out = stripLineMarkers(out, numberMarkerEnd);
  }
  if (NEEDS_COLLAPSE.test(out)) out = out.replace(/\s+/g, " ");
  return out.trim();
}

const MAY_HAVE_LINE_MARKER = /[-*+]\s|\d\.\s/;
const NEEDS_COLLAPSE = /[^\S ]| {2}/;

/** Lower-case comparison key of letters, digits, "$", "%" and ".". */
export function normalizedKey(text: unknown): string {
  return plainText(text)
    .toLowerCase()
    .replace(/[^a-z0-9$%.]+/g, " ")
    .trim();
}

/** The first n words followed by "..."; shorter texts come back trimmed and unchanged. */
export function truncateWords(text: unknown, n: number): string {
  const trimmed = textOf(text).trim();
  const words = trimmed === "" ? [] : trimmed.split(/\s+/);
  if (words.length <= n) return trimmed;
  return `${words.slice(0, Math.max(0, n)).join(" ")}...`;
}

const isTerminator = (code: number) => code === 46 || code === 33 || code === 63; // . ! ?

/**
 * The sentences of a plain text, as the matches of
 * `[^.!?]+[.!?]+(?=\s|$)|[^.!?]+$` found left to right. Hand-written so that a long run
 * without a sentence end is looked at once, not once per character.
 */
export function sentenceMatches(text: string): string[] {
  const found: string[] = [];
  let at = 0;
  while (at < text.length) {
    if (isTerminator(text.charCodeAt(at))) {
      at += 1;
      continue;
    }
    let end = at;
    while (end < text.length && !isTerminator(text.charCodeAt(end))) end += 1;
    if (end === text.length) {
      found.push(text.slice(at));
      break;
    }
    let after = end;
    while (after < text.length && isTerminator(text.charCodeAt(after))) after += 1;
    if (after === text.length || isSpace(text.charCodeAt(after))) {
      found.push(text.slice(at, after));
    }
    // A start inside the same run fails the same way, so the scan moves past the run.
    at = after;
  }
  return found;
}

/** The first n sentences of the plain text, joined by one blank. */
export function firstSentences(text: unknown, n = 2): string {
  const plain = plainText(text);
  if (plain === "") return "";
  const sentences = sentenceMatches(plain);
  const chosen = sentences.length > 0 ? sentences.slice(0, Math.max(0, n)) : [plain];
  // Each piece is trimmed before joining, so two sentences are never two blanks apart.
  return chosen
    .map((sentence) => sentence.trim())
    .join(" ")
    .trim();
}

/** Non-empty plain-text pieces split at line breaks and after sentence ends. */
export function splitSentences(text: unknown): string[] {
  return textOf(text)
    .split(/\r?\n|(?<=[.!?])\s+/)
    .map((piece) => plainText(piece))
    .filter((piece) => piece !== "");
}

/** True when the lower-cased text contains one of the keywords as a substring. */
export function containsAny(text: unknown, keywords: readonly string[]): boolean {
  const lower = textOf(text).toLowerCase();
  return keywords.some((keyword) => lower.includes(keyword));
}

const NUMBER_PATTERN =
  /(?:\$|~\$)?\d[\d,]*(?:\.\d+)?\s*(?:million|billion|months?|years?|mm|m|%|x|k)?/gi;

/** Up to six distinct amounts, rates and durations, in order of first appearance. */
export function extractNumbers(text: unknown): string[] {
  const found: string[] = [];
  const seen = new Set<string>();
  for (const match of textOf(text).matchAll(NUMBER_PATTERN)) {
    const value = match[0].trim();
    if (seen.has(value)) continue;
    seen.add(value);
    found.push(value);
    if (found.length === 6) break;
  }
  return found;
}

/**
 * Words every boilerplate pattern needs. A text without any of them cannot match, which
 * spares the sixteen patterns for almost every line of a report.
 */
const BOILERPLATE_HINTS = [
  "accounting",
  "benchmark correction",
  "analytical stream",
  "dynamic-unit-",
  "phantom-subject",
  "empty payload",
  "no recommendation",
  "review explicitly",
  "score unavailable",
  "validation did not",
  "survived practicality",
  "practicality verdict:",
  "criticality calibration",
  "percentile of comparables",
  "caution threshold",
];

const BOILERPLATE_HINT = new RegExp(
  BOILERPLATE_HINTS.map((hint) => hint.replaceAll(" ", "\\s+")).join("|"),
  "i",
);

/** False for a text that no boilerplate pattern can match; true may still be no match. */
export function mayBeBoilerplate(text: string): boolean {
  return BOILERPLATE_HINT.test(text);
}

/** True for pipeline status text. */
export function isBoilerplate(text: unknown): boolean {
  const source = textOf(text);
  if (!mayBeBoilerplate(source)) return false;
  const collapsed = source.replace(/\s+/g, " ").trim();
  return boilerplatePatterns.some((pattern) => pattern.test(collapsed));
}

/** Items in order, without those whose key is empty or was seen before. */
export function dedupeBy<T>(items: readonly T[], keyOf: (item: T) => string): T[] {
  const seen = new Set<string>();
  const kept: T[] = [];
  for (const item of items) {
    const key = keyOf(item);
    if (key === "" || seen.has(key)) continue;
    seen.add(key);
    kept.push(item);
  }
  return kept;
}
