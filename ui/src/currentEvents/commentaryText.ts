/** Texts of one commentary: the frameworks it cites and when it was written. */

import type { CommentaryCitation } from "../server/currentEvents";

/** Distinct non-empty framework names in order of first appearance (a missing list is empty). */
export function citedFrameworks(citations: readonly CommentaryCitation[] | undefined): string[] {
  if (!Array.isArray(citations)) return [];
  const names: string[] = [];
  for (const citation of citations) {
    const name = citation?.framework_name;
    if (typeof name === "string" && name !== "" && !names.includes(name)) names.push(name);
  }
  return names;
}

/** A local date and time, or the text as received when it is not a date. */
export function formatGeneratedAt(text: string): string {
  const date = new Date(text);
  return typeof text === "string" && text !== "" && !Number.isNaN(date.getTime())
    ? date.toLocaleString()
    : String(text ?? "");
}
