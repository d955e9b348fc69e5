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

/**
 * The trimmed text when it has at most `limit` characters; otherwise its words that fit in
 * `limit` characters together with a closing "...": a shortened title or label never ends
 * inside a word. A first word longer than that is cut, as nothing else fits.
 */
export function cutAtWord(text: unknown, limit: number): string {
  const trimmed = textOf(text).trim();
  if (trimmed.length <= limit) return trimmed;
  const room = Math.max(1, limit - 3);
  const head = trimmed.slice(0, room + 1);
  let cut = room;
  while (cut > 0 && !isSpace(head.charCodeAt(cut))) cut -= 1;
  const kept = (cut > 0 ? head.slice(0, cut) : head.slice(0, room)).replace(/[\s,;:.\-–—]+$/, "");
  return `${kept}...`;
}

const isTerminator = (code: number) => code === 46 || code === 33 || code === 63; // . ! ?
const isLetter = (code: number) => (code >= 65 && code <= 90) || (code >= 97 && code <= 122);

/**
 * Short forms whose full stop does not end a sentence, written without their last ".".
 * "etc." and "no." are left out: they end sentences as often as not.
 */
const ABBREVIATIONS = new Set([
  "e.g",
  "i.e",
  "u.s",
  "u.k",
  "approx",
  "vs",
  "cf",
  "incl",
  "mr",
  "mrs",
  "ms",
  "dr",
  "st",
  "inc",
  "ltd",
]);
const LONGEST_ABBREVIATION = 6;

/** True when the "." at `dot` closes one of the short forms above. */
function closesAbbreviation(text: string, dot: number): boolean {
  let start = dot;
  while (start > 0 && dot - start <= LONGEST_ABBREVIATION) {
    const code = text.charCodeAt(start - 1);
    if (!isLetter(code) && code !== 46) break;
    start -= 1;
  }
  if (start > 0 && isLetter(text.charCodeAt(start - 1))) return false; // a longer word
  return ABBREVIATIONS.has(text.slice(start, dot).toLowerCase());
}

/**
 * The index just after the sentence end that starts at the terminator `at`, or -1 when the
 * terminators there end no sentence. A run of ".", "!" and "?" ends a sentence when a blank or
 * the end of the text follows it, unless it is the lone full stop of a short form such as
 * "e.g."; a "." between digits ("$3.20M") is followed by a digit, so it never ends one.
 */
function sentenceEndAt(text: string, at: number): number {
  let after = at;
  while (after < text.length && isTerminator(text.charCodeAt(after))) after += 1;
  if (after < text.length && !isSpace(text.charCodeAt(after))) return -1;
  if (after - at === 1 && text.charCodeAt(at) === 46 && closesAbbreviation(text, at)) return -1;
  return after;
}

/**
 * The sentences of a plain text, left to right: each runs up to and including its sentence
 * end (see `sentenceEndAt`), and the text after the last end is a sentence of its own.
 * Terminators at the start of a sentence are left out; pieces without any other character
 * are dropped. Nothing else is lost: every word of the text is in exactly one sentence.
 */
export function sentenceMatches(text: string): string[] {
  const found: string[] = [];
  const push = (from: number, to: number) => {
    let start = from;
    while (start < to && isTerminator(text.charCodeAt(start))) start += 1;
    if (start < to) found.push(text.slice(start, to));
  };
  let start = 0;
  let at = 0;
  while (at < text.length) {
    if (!isTerminator(text.charCodeAt(at))) {
      at += 1;
      continue;
    }
    const end = sentenceEndAt(text, at);
    if (end === -1) {
      while (at < text.length && isTerminator(text.charCodeAt(at))) at += 1;
      continue;
    }
    push(start, end);
    start = end;
    at = end;
  }
  push(start, text.length);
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
  const pieces: string[] = [];
  for (const line of textOf(text).split(/\r?\n/)) {
    let start = 0;
    let at = 0;
    while (at < line.length) {
      if (!isTerminator(line.charCodeAt(at))) {
        at += 1;
        continue;
      }
      const end = sentenceEndAt(line, at);
      if (end === -1 || end === line.length) {
        while (at < line.length && isTerminator(line.charCodeAt(at))) at += 1;
        continue;
      }
      pieces.push(line.slice(start, end));
      start = end;
      at = end;
    }
    pieces.push(line.slice(start));
  }
  return pieces.map((piece) => plainText(piece)).filter((piece) => piece !== "");
}

/** True when the lower-cased text contains one of the keywords as a substring. */
export function containsAny(text: unknown, keywords: readonly string[]): boolean {
  const lower = textOf(text).toLowerCase();
  return keywords.some((keyword) => lower.includes(keyword));
}

// A minus sign belongs to the figure when it stands before it ("-$2.30M", "−€23K"), not when
// it joins a range ("15-20%").
const NUMBER_PATTERN =
  /(?:(?<![\w.%)])[-−])?(?:~?[$€£])?\d[\d,]*(?:\.\d+)?\s*(?:million|billion|months?|years?|mm|m|%|x|k)?/gi;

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
