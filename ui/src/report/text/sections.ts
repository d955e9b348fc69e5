// Sections of a response: text split at Markdown headings of levels one to four.

import { plainText } from "./primitives";
import { isLineTerminator, isSpace } from "./scan";

export interface ResponseSection {
  readonly id: string;
  readonly title: string;
  readonly content: string;
}

/** Lower-case slug of letters and digits joined by "-", at most 60 characters. */
export function sectionSlug(title: unknown, fallback: string): string {
  const slug = (typeof title === "string" ? title : "")
    .toLowerCase()
    .replace(/[^a-z0-9]+/g, "-")
    .replace(/^-+|-+$/g, "")
    .slice(0, 60);
  return slug === "" ? fallback : slug;
}

/**
 * The heading text of a line matching `^\s{0,3}(#{1,4})\s+(.+?)\s*$`, or undefined.
 * Scanned by hand: the lazy title followed by optional blanks backtracks badly on lines
 * with long inner runs of blanks.
 */
export function sectionHeadingText(line: string): string | undefined {
  let at = 0;
  while (at < 3 && at < line.length && isSpace(line.charCodeAt(at))) at += 1;
  const hashes = at;
  while (at < line.length && line.charCodeAt(at) === 35 && at - hashes < 5) at += 1;
  const count = at - hashes;
  if (count < 1 || count > 4) return undefined;
  const spaceStart = at;
  while (at < line.length && isSpace(line.charCodeAt(at))) at += 1;
  if (at === spaceStart) return undefined;
  let end = line.length;
  while (end > at && isSpace(line.charCodeAt(end - 1))) end -= 1;
  if (end === at) {
    // Only blanks after the marker: the pattern still matches when one of them, not the
    // first, can stand as the title; its plain text is empty either way.
    for (let inner = spaceStart + 1; inner < line.length; inner += 1) {
      if (!isLineTerminator(line.charCodeAt(inner))) return "";
    }
    return undefined;
  }
  for (let inner = at; inner < end; inner += 1) {
    if (isLineTerminator(line.charCodeAt(inner))) return undefined;
  }
  return line.slice(at, end);
}

/** Text from `start` to `end` with its "\r\n" line breaks read as "\n", trimmed. */
function contentBetween(source: string, start: number, end: number): string {
  const text = source.slice(start, end);
  return (text.includes("\r\n") ? text.replace(/\r\n/g, "\n") : text).trim();
}

/** Sections at headings of levels one to four; text before the first is the overview. */
export function splitSections(text: unknown): ResponseSection[] {
  const source = typeof text === "string" ? text : "";
  const sections: ResponseSection[] = [];
  let current = { id: "overview", title: "Overview" };
  // A section's content is one slice of the source, from the line after its heading to
  // the next heading: no copy of every line and no join of them.
  let contentStart = 0;
  const close = (end: number) => {
    const content = contentBetween(source, contentStart, end);
    if (content !== "") sections.push({ ...current, content });
  };
  // Lines as `split(/\r?\n/)` gives them.
  for (let lineStart = 0; lineStart <= source.length;) {
    const newline = source.indexOf("\n", lineStart);
    const lineBreak = newline === -1 ? source.length : newline;
    const lineEnd =
      newline > lineStart && source.charCodeAt(newline - 1) === 13 ? newline - 1 : lineBreak;
    const heading = sectionHeadingText(source.slice(lineStart, lineEnd));
    if (heading !== undefined) {
      close(lineStart);
      const title = plainText(heading);
      current = { id: sectionSlug(title, `section-${sections.length + 1}`), title };
      contentStart = lineBreak + 1;
    }
    lineStart = lineBreak + 1;
  }
  close(source.length);
  if (sections.length === 0) return [{ id: "response", title: "Response", content: source.trim() }];
  return sections;
}
