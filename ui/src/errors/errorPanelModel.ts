// Pure rules of the error log panel: filtering, badge text and export files.
import {
  errorsAsCsv,
  errorsAsJson,
  errorsAsText,
  type ErrorCategory,
  type ErrorLogEntry,
  type ErrorSeverity,
} from "./errorLog";

export interface ErrorFilters {
  readonly severity: ErrorSeverity | "";
  readonly category: ErrorCategory | "";
  readonly search: string;
}

export const NO_FILTERS: ErrorFilters = { severity: "", category: "", search: "" };

const searchableText = (entry: ErrorLogEntry): string[] => [
  entry.message,
  entry.feature ?? "",
  entry.fileName ?? "",
  entry.url ?? "",
  entry.detail ?? "",
];

/** The entries that pass the filters, in their stored order (newest first). */
export function filterErrorEntries(
  entries: readonly ErrorLogEntry[],
  filters: ErrorFilters,
): ErrorLogEntry[] {
  const needle = filters.search.toLowerCase();
  return entries.filter(
    (entry) =>
      (!filters.severity || entry.severity === filters.severity) &&
      (!filters.category || entry.category === filters.category) &&
      (!needle || searchableText(entry).some((text) => text.toLowerCase().includes(needle))),
  );
}

/** "3 errors", "1 error". */
export function badgeText(count: number): string {
  return `${count} error${count === 1 ? "" : "s"}`;
}

export type ErrorExportKind = "txt" | "json" | "csv" | "log";

export const ERROR_EXPORT_KINDS: readonly ErrorExportKind[] = ["txt", "json", "csv", "log"];

/** The UTC time as 2026-12-15T21-05-09: safe in file names on every system. */
export function exportStamp(now: Date): string {
  return now.toISOString().replace(/[:.]/g, "-").slice(0, 19);
}

/** The file a filtered list is exported to: its name and its text. */
export function errorExportFile(
  kind: ErrorExportKind,
  entries: readonly ErrorLogEntry[],
  now: Date,
): { fileName: string; text: string } {
  const text =
    kind === "json"
      ? errorsAsJson(entries)
      : kind === "csv"
        ? errorsAsCsv(entries)
        : errorsAsText(entries);
  return { fileName: `sagewell-errors-${exportStamp(now)}.${kind}`, text };
}

/** Local time of day as 09:05:03. */
export function clockTime(timestamp: number): string {
  const time = new Date(timestamp);
  return [time.getHours(), time.getMinutes(), time.getSeconds()]
    .map((part) => String(part).padStart(2, "0"))
    .join(":");
}
