// The history screen: filters, the page of past analyses, and the reader with the
// dashboard of the selected one and its actions.
import { useState } from "react";
import { BrandLockup } from "../app/MainHeader";
import { ResponseDashboard } from "../report/dashboard/ResponseDashboard";
import { downloadDashboardHtml, exportDashboardPdf } from "../report/export/exportDashboard";
import { supportMailtoLink } from "../server/apiClient";
import { copyToClipboard } from "./clipboard";
import type { HistoryEntry } from "./historyApi";
import {
  collapseWhitespace,
  entryClipboardText,
  exportTitle,
  formatDuration,
  formatHistoryDate,
  promptTitle,
  totalLabel,
  typeLabel,
} from "./historyFormat";
import { useHistoryBrowser, type HistoryBrowser } from "./useHistoryBrowser";
import "./history.css";

export interface HistoryScreenProps {
  onBack: () => void;
  onFollowUp: (entry: HistoryEntry) => void;
}

function MessageBar({ error, notice }: { error: string; notice: string }) {
  if (error) {
    const support = supportMailtoLink(error);
    return (
      <div className="history-message error" role="alert">
        {error}
        {support && (
          <>
            {" "}
            <a href={support}>Contact support</a>
          </>
        )}
      </div>
    );
  }
  if (!notice) return null;
  return (
    <div className="history-message notice" role="status">
      {notice}
    </div>
  );
}

function FilterBar({ history }: { history: HistoryBrowser }) {
  const types = history.page?.available_filters?.analysis_types ?? [];
  return (
    <form
      className="history-filters"
      aria-label="History filters"
      onSubmit={(event) => event.preventDefault()}
    >
      <label>
        <span>Search</span>
        <input
          type="search"
          placeholder="Search prompts and responses..."
          value={history.searchText}
          onChange={(event) => history.setSearchText(event.target.value)}
        />
      </label>
      <label>
        <span>Type</span>
        <select
          value={history.filters.type}
          onChange={(event) => history.setFilter({ type: event.target.value })}
        >
          <option value="">All types</option>
          {types.map((type) => (
            <option key={type} value={type}>
              {type}
            </option>
          ))}
        </select>
      </label>
      <label>
        <span>From</span>
        <input
          type="date"
          value={history.filters.dateFrom}
          onChange={(event) => history.setFilter({ dateFrom: event.target.value })}
        />
      </label>
      <label>
        <span>To</span>
        <input
          type="date"
          value={history.filters.dateTo}
          onChange={(event) => history.setFilter({ dateTo: event.target.value })}
        />
      </label>
      <button type="button" className="btn btn-secondary" onClick={history.refresh}>
        Refresh
      </button>
    </form>
  );
}

function ListPanel({ history }: { history: HistoryBrowser }) {
  const items = history.page?.items ?? [];
  return (
    <section className="history-list-panel" aria-label="Past responses">
      <div className="history-list-header">
        <span className="history-total">{totalLabel(history.page)}</span>
        {history.listLoading && <span className="history-loading">Loading...</span>}
      </div>
      <div className="history-rows">
        {items.map((item) => {
          const active = item.id === history.selectedId;
          const duration = formatDuration(item.duration_ms);
          return (
            <button
              key={item.id}
              type="button"
              className={`history-row${active ? " active" : ""}`}
              aria-pressed={active}
              onClick={() => history.select(item.id)}
            >
              <span className="history-row-meta">
                {[formatHistoryDate(item.generated_at), typeLabel(item), duration]
                  .filter(Boolean)
                  .join(" · ")}
              </span>
              <span className="history-row-prompt">{promptTitle(item.prompt)}</span>
              <span className="history-row-snippet">
                {collapseWhitespace(item.final_output_snippet)}
              </span>
            </button>
          );
        })}
        {!history.listLoading && history.page && items.length === 0 && (
          <p className="history-empty">No history entries match the current filters.</p>
        )}
        {history.listLoading && !history.page && (
          <p className="history-empty">Loading your history...</p>
        )}
      </div>
      <nav className="history-pagination" aria-label="Pages">
        <button
          type="button"
          className="btn btn-secondary"
          disabled={history.pageNumber <= 1}
          onClick={history.previousPage}
        >
          Previous
        </button>
        <span>
          Page {history.pageNumber} of {history.pages}
        </span>
        <button
          type="button"
          className="btn btn-secondary"
          disabled={history.pageNumber >= history.pages}
          onClick={history.nextPage}
        >
          Next
        </button>
      </nav>
    </section>
  );
}

function Reader({
  history,
  onFollowUp,
}: {
  history: HistoryBrowser;
  onFollowUp: (entry: HistoryEntry) => void;
}) {
  const [pdfBusy, setPdfBusy] = useState(false);
  const { entry } = history;
  if (history.entryLoading) return <p className="history-empty">Loading response...</p>;
  if (!entry)
    return <p className="history-empty">Select a previous analysis to read the final response.</p>;

  const copy = async () => {
    history.showError("");
    if (await copyToClipboard(entryClipboardText(entry)))
      history.showNotice("Copied prompt and response.");
  };
  const savePdf = async () => {
    setPdfBusy(true);
    history.clearMessages();
    try {
      const outcome = await exportDashboardPdf({ title: exportTitle(entry) });
      if (outcome.kind === "print-dialog")
        history.showNotice("PDF export opened. Use Save as PDF in the print dialog.");
      else if (outcome.kind === "saved") history.showNotice(`PDF saved to ${outcome.path}.`);
    } catch (failure) {
      const message =
        failure instanceof Error && failure.message
          ? failure.message
          : "Could not open this PDF export.";
      history.showError(`${message} Retry, or use the HTML fallback.`);
    } finally {
      setPdfBusy(false);
    }
  };
  const saveHtml = async () => {
    history.clearMessages();
    try {
      await downloadDashboardHtml({ title: exportTitle(entry) });
      history.showNotice("Downloaded print-friendly HTML fallback.");
    } catch (failure) {
      history.showError(
        failure instanceof Error && failure.message
          ? failure.message
          : "Could not download the HTML fallback.",
      );
    }
  };
  const duration = formatDuration(entry.duration_ms);

  return (
    <article className="history-reader">
      <div className="history-reader-head">
        <div>
          <p className="history-eyebrow">{typeLabel(entry)}</p>
          <h2 className="history-reader-title">{promptTitle(entry.prompt)}</h2>
          <p className="history-reader-meta">
            {[formatHistoryDate(entry.generated_at), duration].filter(Boolean).join(" · ")}
          </p>
        </div>
        <div className="history-actions">
          <button type="button" className="btn btn-secondary" onClick={() => void copy()}>
            Copy
          </button>
          <button
            type="button"
            className="btn btn-secondary"
            title="Download or save this dashboard as a PDF"
            disabled={pdfBusy}
            onClick={() => void savePdf()}
          >
            {pdfBusy ? "Opening" : "PDF"}
          </button>
          <button
            type="button"
            className="btn btn-secondary"
            title="Download a print-friendly HTML fallback"
            onClick={() => void saveHtml()}
          >
            HTML
          </button>
          <button type="button" className="btn btn-primary" onClick={() => onFollowUp(entry)}>
            Follow up
          </button>
          <button
            type="button"
            className="btn btn-secondary"
            disabled={history.deleting}
            onClick={() => void history.deleteSelected()}
          >
            {history.deleting ? "Deleting" : "Delete"}
          </button>
        </div>
      </div>
      <div className="history-prompt-block">
        <h3>Original prompt</h3>
        <p>{entry.prompt}</p>
      </div>
      <ResponseDashboard
        prompt={entry.prompt}
        responseText={entry.final_output}
        visualBlocks={entry.response_visuals ?? []}
        generatedAt={entry.generated_at}
        analysisType={entry.analysis_type}
        vertical={entry.vertical}
        durationMs={entry.duration_ms}
      />
    </article>
  );
}

export function HistoryScreen({ onBack, onFollowUp }: HistoryScreenProps) {
  const history = useHistoryBrowser();
  return (
    <main className="app-history history-screen">
      <header className="main-header history-header">
        <BrandLockup subtitle="History" />
        <div className="history-heading-block">
          <h1 className="history-heading">Your previous analyses</h1>
          <p className="history-lede">
            Search prior prompts, reopen the final response, or start a follow-up from the same
            context.
          </p>
        </div>
        <div className="header-actions">
          <button type="button" className="btn" onClick={onBack}>
            Back
          </button>
        </div>
      </header>
      <FilterBar history={history} />
      <MessageBar error={history.error} notice={history.notice} />
      <div className="history-columns">
        <ListPanel history={history} />
        <section className="history-reader-panel" aria-label="Selected response">
          <Reader history={history} onFollowUp={onFollowUp} />
        </section>
      </div>
      <footer className="history-policy">
        History is visible only to your account. Deleted entries are hidden immediately and purged
        after {history.retention} days.
      </footer>
    </main>
  );
}
