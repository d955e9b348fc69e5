// Small character scanners shared by the text model. The parsers use them instead of
// regular expressions wherever a backtracking pattern could turn quadratic on hostile
// input (long runs of brackets, blanks or markers).

/** True for the characters JavaScript's `\s` matches. */
export function isSpace(code: number): boolean {
  if (code <= 32) return code === 32 || (code >= 9 && code <= 13);
  if (code < 160) return false;
  return (
    code === 160 ||
    code === 0x1680 ||
    (code >= 0x2000 && code <= 0x200a) ||
    code === 0x2028 ||
    code === 0x2029 ||
    code === 0x202f ||
    code === 0x205f ||
    code === 0x3000 ||
    code === 0xfeff
  );
}

/** True for the characters that end a line for `^`, `$` and `.` in a pattern. */
export function isLineTerminator(code: number): boolean {
  return code === 10 || code === 13 || code === 0x2028 || code === 0x2029;
}

export function isDigit(code: number): boolean {
  return code >= 48 && code <= 57;
}

/** Index of the first character at or after `from` that is not a blank. */
export function skipSpaces(text: string, from: number): number {
  let at = from;
  while (at < text.length && isSpace(text.charCodeAt(at))) at += 1;
  return at;
}

/** Index just after the last character before `end` that is not a blank. */
export function trimEndIndex(text: string, start: number, end: number): number {
  let at = end;
  while (at > start && isSpace(text.charCodeAt(at - 1))) at -= 1;
  return at;
}

/**
 * Replaces every Markdown link `[label](target)` by its label, left to right without
 * overlap. Equivalent to `text.replace(/\[([^\]]+)\]\([^)]+\)/g, "$1")`, but the searches
 * for "]" and ")" are remembered, so the work stays linear in the text.
 */
export function replaceLinks(text: string): string {
  if (!text.includes("[")) return text;
  let out = "";
  let copied = 0;
  let nextClose = -2; // index of the next "]" at or after the last search start, -1 for none
  let nextParen = -2;
  let at = text.indexOf("[");
  while (at !== -1) {
    if (nextClose !== -1 && nextClose < at + 1) nextClose = text.indexOf("]", at + 1);
    const close = nextClose;
    let matchedEnd = -1;
    if (close > at + 1 && text.charCodeAt(close + 1) === 40 /* ( */) {
      if (nextParen !== -1 && nextParen < close + 2) nextParen = text.indexOf(")", close + 2);
      if (nextParen > close + 2) matchedEnd = nextParen + 1;
    }
    if (close === -1) break;
    if (matchedEnd === -1) {
      at = text.indexOf("[", at + 1);
      continue;
    }
    out += text.slice(copied, at) + text.slice(at + 1, close);
    copied = matchedEnd;
    at = text.indexOf("[", matchedEnd);
  }
  return copied === 0 ? text : out + text.slice(copied);
}

/**
 * Removes, at the start of every line, the marker `^\s*M\s+` (multi-line), where M is
 * found by `markerEnd` (the index after the marker, or -1). Blanks may run across lines,
 * as in the pattern; a failed start skips the blanks it looked at, which keeps this linear.
 */
export function stripLineMarkers(
  text: string,
  markerEnd: (text: string, at: number) => number,
): string {
  let out = "";
  let copied = 0;
  let lastEnd = 0;
  let at = 0;
  while (at <= text.length) {
    const atLineStart = at === 0 || isLineTerminator(text.charCodeAt(at - 1));
    if (!atLineStart || at < lastEnd) {
      const next = nextLineStart(text, at);
      if (next === -1) break;
      at = next;
      continue;
    }
    const markerAt = skipSpaces(text, at);
    const end = markerEnd(text, markerAt);
    if (end !== -1 && end < text.length && isSpace(text.charCodeAt(end))) {
      const matchEnd = skipSpaces(text, end);
      out += text.slice(copied, at);
      copied = matchEnd;
      lastEnd = matchEnd;
      at = matchEnd;
      continue;
    }
    // Every line start inside the blanks just skipped fails the same way.
    at = markerAt > at ? markerAt : at + 1;
  }
  return copied === 0 ? text : out + text.slice(copied);
}

const LINE_END = /[\n\r\u2028\u2029]/g;

function nextLineStart(text: string, from: number): number {
  LINE_END.lastIndex = from;
  const found = LINE_END.exec(text);
  return found ? found.index + 1 : -1;
}

/** Marker "-", "*" or "+": the index after it, or -1. */
export function bulletMarkerEnd(text: string, at: number): number {
  const code = text.charCodeAt(at);
  return code === 45 || code === 42 || code === 43 ? at + 1 : -1;
}

/** Marker of digits and a full stop: the index after it, or -1. */
export function numberMarkerEnd(text: string, at: number): number {
  let end = at;
  while (end < text.length && isDigit(text.charCodeAt(end))) end += 1;
  return end > at && text.charCodeAt(end) === 46 ? end + 1 : -1;
}
