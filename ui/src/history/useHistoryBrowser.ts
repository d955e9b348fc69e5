// State of the history screen: filters, the page in force, the selected entry and the
// actions on it. Every load drops its answer when a newer one of its kind has started
// or the screen has closed.
import { useEffect, useRef, useState } from "react";
import { errorMessage } from "../server/apiClient";
import {
  deleteHistoryEntry,
  getHistoryEntry,
  listHistory,
  type HistoryEntry,
  type HistoryPage,
} from "./historyApi";
import {
  HISTORY_PAGE_SIZE,
  HISTORY_SEARCH_DELAY_MS,
  localDayBounds,
  nextSelection,
  pageInRange,
  pageCount,
  retentionDays,
} from "./historyFormat";

export interface HistoryFilters {
  readonly type: string;
  readonly dateFrom: string;
  readonly dateTo: string;
}

const messageOr = (error: unknown, fallback: string) => errorMessage(error) || fallback;

/** Keeps only the newest request of a kind: each start returns a check that the answer is current. */
function useLatest() {
  const counter = useRef(0);
  const mounted = useRef(true);
  useEffect(() => {
    mounted.current = true;
    return () => {
      mounted.current = false;
    };
  }, []);
  return () => {
    const ticket = ++counter.current;
    return () => mounted.current && ticket === counter.current;
  };
}

export function useHistoryBrowser() {
  const [page, setPage] = useState<HistoryPage | null>(null);
  const [selectedId, setSelectedId] = useState<string | null>(null);
  const [entry, setEntry] = useState<HistoryEntry | null>(null);
  const [searchText, setSearchText] = useState("");
  const [query, setQuery] = useState("");
  const [filters, setFilters] = useState<HistoryFilters>({ type: "", dateFrom: "", dateTo: "" });
  const [pageNumber, setPageNumber] = useState(1);
  const [refreshCount, setRefreshCount] = useState(0);
  const [listLoading, setListLoading] = useState(false);
  const [entryLoading, setEntryLoading] = useState(false);
  const [deleting, setDeleting] = useState(false);
  const [error, setError] = useState("");
  const [notice, setNotice] = useState("");
  const [statedRetention, setStatedRetention] = useState<number | undefined>(undefined);
  const startList = useLatest();
  const startEntry = useLatest();

  // The search text takes effect 250 ms after the last keystroke, from page 1. A text equal
  // to the query in force changes nothing (so opening the screen never jumps back to page 1).
  useEffect(() => {
    if (searchText === query) return;
    const timer = setTimeout(() => {
      setQuery(searchText);
      setPageNumber(1);
    }, HISTORY_SEARCH_DELAY_MS);
    return () => clearTimeout(timer);
  }, [searchText, query]);

  useEffect(() => {
    const isCurrent = startList();
    setListLoading(true);
    setError("");
    listHistory({
      page: pageNumber,
      page_size: HISTORY_PAGE_SIZE,
      q: query,
      analysis_type: filters.type,
      ...localDayBounds(filters.dateFrom, filters.dateTo),
    }).then(
      (answer) => {
        if (!isCurrent()) return;
        const inRange = pageInRange(pageNumber, answer);
        // Past the last page: that page is loaded instead, and this answer is not shown.
        if (inRange !== pageNumber) return setPageNumber(inRange);
        setPage(answer);
        const days = answer.retention_policy?.purge_after_days;
        if (days !== undefined) setStatedRetention(days);
        setSelectedId((selected) => nextSelection(answer, selected));
        setListLoading(false);
      },
      (failure: unknown) => {
        if (!isCurrent()) return;
        setError(messageOr(failure, "Could not load history."));
        setPage(null);
        setSelectedId(null);
        setListLoading(false);
      },
    );
    // startList is stable in behaviour; the load follows the filters only.
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [pageNumber, query, filters, refreshCount]);

  useEffect(() => {
    const isCurrent = startEntry();
    if (!selectedId) {
      setEntry(null);
      setEntryLoading(false);
      return;
    }
    setEntryLoading(true);
    setError("");
    getHistoryEntry(selectedId).then(
      (answer) => {
        if (!isCurrent()) return;
        setEntry(answer);
        setEntryLoading(false);
      },
      (failure: unknown) => {
        if (!isCurrent()) return;
        setError(messageOr(failure, "Could not load this history entry."));
        setEntry(null);
        setEntryLoading(false);
      },
    );
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [selectedId]);

  const retention = retentionDays(entry, page, statedRetention);
  const pages = pageCount(page);

  return {
    page,
    pages,
    pageNumber,
    selectedId,
    entry,
    searchText,
    filters,
    listLoading,
    entryLoading,
    deleting,
    error,
    notice,
    retention,
    setSearchText,
    setFilter(change: Partial<HistoryFilters>) {
      setFilters((now) => ({ ...now, ...change }));
      setPageNumber(1);
    },
    refresh: () => setRefreshCount((count) => count + 1),
    previousPage: () => setPageNumber((number) => Math.max(1, number - 1)),
    nextPage: () => setPageNumber((number) => Math.min(pages, number + 1)),
    select: setSelectedId,
    clearMessages() {
      setError("");
      setNotice("");
    },
    showError: setError,
    showNotice: setNotice,
    async deleteSelected() {
      if (!entry || deleting) return;
      const confirmed = window.confirm(
        `Delete this history entry? It will disappear immediately and be retained for ${retention} days for audit and recovery before purge.`,
      );
      if (!confirmed) return;
      setDeleting(true);
      setError("");
      setNotice("");
      try {
        await deleteHistoryEntry(entry.id);
        setNotice(`History entry deleted. It will be purged after ${retention} days.`);
        setEntry(null);
        setSelectedId(null);
        setRefreshCount((count) => count + 1);
      } catch (failure) {
        setError(messageOr(failure, "Could not delete this history entry."));
      } finally {
        setDeleting(false);
      }
    },
  };
}

export type HistoryBrowser = ReturnType<typeof useHistoryBrowser>;
