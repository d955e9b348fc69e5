/** Titles and file names of exported reports. */

import { cutAtWord } from "../text/primitives";

export const DEFAULT_REPORT_TITLE = "Sagewell report";

/** The document title: whitespace collapsed, at most 120 characters in whole words, never empty. */
export function reportTitle(title?: string | null): string {
  const collapsed = cutAtWord((title ?? DEFAULT_REPORT_TITLE).replace(/\s+/g, " "), 120);
  return collapsed || DEFAULT_REPORT_TITLE;
}

/** A file name stem: lower-case letters, digits and dashes, at most 72 characters, else the fallback. */
export function fileSlug(title: string, fallback: string): string {
  const slug = title
    .toLowerCase()
    .replace(/[^a-z0-9]+/g, "-")
    .replace(/^-+|-+$/g, "")
    .slice(0, 72);
  return slug || fallback;
}

/** The exported report's file name stem. */
export const reportFileSlug = (title: string): string => fileSlug(title, "sagewell-report");
