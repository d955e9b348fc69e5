/** How saved entries and web sources are summarised in the context panel. */

import type { ClientDataEntry } from "../server/apiClient";

export const NON_OPERATOR_HINT =
  "Web source management is available for operator accounts in Admin.";
export const PREVIEW_LENGTH = 100;
export const SOURCE_TEXT_LENGTH = 40;

export function cut(text: string, length: number): string {
  return text.length > length ? `${text.slice(0, length)}...` : text;
}

/** The entry's label, marked when the entry was made from an uploaded file. */
export function entryLabel(entry: ClientDataEntry): string {
  const source = entry.metadata?.source;
  return source === "file_upload" ? `[file] ${entry.label}` : entry.label;
}

export function entryPreview(entry: ClientDataEntry): string {
  return cut(typeof entry.content === "string" ? entry.content : "", PREVIEW_LENGTH);
}

/** Items an analysis will carry as context: saved entries, plus the pasted text when present. */
export function contextItemCount(savedDataCount: number, pastedContext: string): number {
  return savedDataCount + (pastedContext.trim() ? 1 : 0);
}
