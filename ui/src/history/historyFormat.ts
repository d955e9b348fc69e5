// How the history screen writes dates, durations, counts and labels.
import { collapsePrompt, formatDuration as dashboardDuration } from "../report/dashboard/format";
import type { HistoryEntry, HistoryPage, HistorySummary } from "./historyApi";

export const HISTORY_PAGE_SIZE = 30;
export const HISTORY_SEARCH_DELAY_MS = 250;
export const DEFAULT_RETENTION_DAYS = 90;

/** Every run of white space as one blank, ends trimmed. */
export function collapseWhitespace(text: string | undefined): string {
  return collapsePrompt(text ?? "");
}

export function promptTitle(prompt: string | undefined): string {
  return collapseWhitespace(prompt) || "Untitled prompt";
}

export function formatHistoryDate(value: string | undefined, locale?: string): string {
  const time = value ? new Date(value) : null;
  if (!time || Number.isNaN(time.getTime())) return "Unknown date";
  return time.toLocaleString(locale, {
    month: "short",
    day: "numeric",
    year: "numeric",
    hour: "numeric",
    minute: "2-digit",
  });
}

/** "950 ms", "89 sec", "3 min"; nothing for a missing or non-positive duration. */
export function formatDuration(milliseconds: number | undefined): string {
  return dashboardDuration(milliseconds) ?? "";
}

export function typeLabel(item: Pick<HistorySummary, "analysis_type" | "vertical">): string {
  return item.analysis_type || item.vertical || "Analysis";
}

export function pageCount(page: Pick<HistoryPage, "total" | "page_size"> | null): number {
  if (!page || !(page.page_size > 0)) return 1;
  return Math.max(1, Math.ceil(page.total / page.page_size));
}

/**
 * The page to show after a load: a page past the last one that exists (its only entry was
 * deleted, or the filters now match fewer) gives way to the last page; otherwise the same.
 */
export function pageInRange(pageNumber: number, page: Pick<HistoryPage, "total" | "page_size">) {
  return Math.min(pageNumber, pageCount(page));
}

/** A local date "2026-01-31" as the date input gives it, or null for anything else. */
function localDay(value: string): Date | null {
  const match = /^(\d{4})-(\d{2})-(\d{2})$/.exec(value.trim());
  if (!match) return null;
  const [year, month, day] = match.slice(1).map(Number);
  const start = new Date(year, month - 1, day);
  return start.getMonth() === month - 1 && start.getDate() === day ? start : null;
}

/**
 * The From and To dates as the instants that bound the user's local days: the start of the
 * From day, and the start of the day after the To day (the first moment left out). A date
 * that is not one is sent as typed, so the server names it in its refusal.
 */
export function localDayBounds(dateFrom: string, dateTo: string) {
  const from = localDay(dateFrom);
  const to = localDay(dateTo);
  if (to) to.setDate(to.getDate() + 1);
  return {
    date_from: from ? from.toISOString() : dateFrom,
    date_to: to ? to.toISOString() : dateTo,
  };
}

/** "1 response", "1,234 responses"; "History" before a page is held. */
export function totalLabel(page: HistoryPage | null, locale?: string): string {
  if (!page) return "History";
  return `${page.total.toLocaleString(locale)} response${page.total === 1 ? "" : "s"}`;
}

/**
 * The retention period in force: the open entry's, the page's, or the one the server last
 * stated (a refused load leaves no page, and the period has not changed for that).
 */
export function retentionDays(
  entry: HistoryEntry | null,
  page: HistoryPage | null,
  lastStated?: number,
): number {
  return (
    entry?.retention_policy?.purge_after_days ??
    page?.retention_policy?.purge_after_days ??
    lastStated ??
    DEFAULT_RETENTION_DAYS
  );
}

/** The clipboard text of an entry: both texts under their headings. */
export function entryClipboardText(entry: HistoryEntry): string {
  return ["Prompt", "", entry.prompt, "", "Response", "", entry.final_output].join("\n");
}

/** The title of an entry's exports: its prompt, or a name made from its id. */
export function exportTitle(entry: HistoryEntry): string {
  return collapseWhitespace(entry.prompt) || `Sagewell ${entry.id.slice(0, 8)}`;
}

/** The id to select after a page load: the selected one when the page still has it, else the first. */
export function nextSelection(page: HistoryPage, selectedId: string | null): string | null {
  if (selectedId && page.items.some((item) => item.id === selectedId)) return selectedId;
  return page.items[0]?.id ?? null;
}
