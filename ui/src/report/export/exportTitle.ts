/** Titles and file names of exported reports. */

import { cutAtWord } from "../text/primitives";

export const DEFAULT_REPORT_TITLE = "Sagewell report";

/** The document title: whitespace collapsed, at most 120 characters in whole words, never empty. */
export function reportTitle(title?: string | null): string {
  const collapsed = cutAtWord((title ?? DEFAULT_REPORT_TITLE).replace(/\s+/g, " "), 120);
  return collapsed || DEFAULT_REPORT_TITLE;
}

/**
 * A file name stem: lower-case letters, digits and dashes, at most 72 characters and ending
 * on a whole word when it had to be shortened, else the fallback.
 */
export function fileSlug(title: string, fallback: string): string {
  const full = title
    .toLowerCase()
    .replace(/[^a-z0-9]+/g, "-")
    .replace(/^-+|-+$/g, "");
  if (full.length <= 72) return full || fallback;
  const cut = full.lastIndexOf("-", 72);
  return cut >= 36 ? full.slice(0, cut) : full.slice(0, 72);
}

/** The exported report's file name stem. */
export const reportFileSlug = (title: string): string => fileSlug(title, "sagewell-report");
