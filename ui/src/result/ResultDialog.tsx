/** The result dialog of a finished run: the dashboard, the run details and the downloads. */

import { useEffect, useMemo, useRef, useState } from "react";
import { outcomeSummary, reportDownloadBlocker } from "../analysis/practicality/validation";
import { terminationLabel, type AnalysisResult } from "../analysis/result";
import type { AnalysisRequest } from "../analysis/request";
import { ResponseDashboard } from "../report/dashboard/ResponseDashboard";
import { downloadText } from "../report/export/downloadText";
import { downloadDashboardHtml, exportDashboardPdf } from "../report/export/exportDashboard";
import { useDialogFocus } from "../kit/dialogFocus";
import { LAYER_LEVEL, useEscapeLayer } from "../kit/escapeLayers";
import { supportMailtoLink } from "../server/apiClient";
import { composeResponseText, exportFileName, exportTitle, markdownDocument } from "./responseText";
import { RunDetails } from "./RunDetails";
import "./result.css";

/** The dialog's own states, held by the root. */
export interface ResultDialogState {
  readonly runDetailsOpen: boolean;
  readonly pdfBusy: boolean;
  readonly pdfError: string | null;
}

export interface ResultDialogInputs {
  readonly problemStatement: string;
  readonly mode: string;
  readonly useCaseProfile: string;
  readonly decisionType: string;
}

export interface ResultDialogProps {
  result: AnalysisResult;
  lastRequest: AnalysisRequest | null;
  inputs: ResultDialogInputs;
  state: ResultDialogState;
  onStateChange: (change: Partial<ResultDialogState>) => void;
  onClose: () => void;
}

export const PDF_HINT = "Download or save the visible dashboard as a PDF";
const PDF_FALLBACK_NOTE = " You can retry or use the HTML/Markdown fallback below.";
const PDF_UNKNOWN_FAILURE = "The PDF export could not be opened.";
const HTML_UNKNOWN_FAILURE = "Could not download the HTML fallback.";

/** Where the desktop shell saved the PDF, said once the file is there. */
export const savedPdfNotice = (path: string) => (path ? `PDF saved to ${path}.` : "PDF saved.");

const messageOf = (error: unknown, fallback: string) =>
  error instanceof Error ? error.message : fallback;

export function ResultDialog({
  result,
  lastRequest,
  inputs,
  state,
  onStateChange,
  onClose,
}: ResultDialogProps) {
  useEscapeLayer(LAYER_LEVEL.screenDialog, onClose);
  const dialog = useRef<HTMLDivElement>(null);
  const keepFocusInside = useDialogFocus(dialog);

  const mounted = useRef(true);
  useEffect(() => {
    mounted.current = true;
    return () => {
      mounted.current = false;
    };
  }, []);
  const [savedNotice, setSavedNotice] = useState<string | null>(null);

  const responseText = useMemo(() => composeResponseText(result), [result]);
  const title = exportTitle(inputs.problemStatement);
  const blocker = reportDownloadBlocker(result);
  const pdfDisabled = state.pdfBusy || !result.id || blocker !== null;
  const supportLink = state.pdfError ? supportMailtoLink(state.pdfError) : undefined;

  async function downloadPdf() {
    if (!result.id) return;
    onStateChange({ pdfError: null, pdfBusy: true });
    setSavedNotice(null);
    try {
      const outcome = await exportDashboardPdf({ title });
      if (mounted.current && outcome.kind === "saved") setSavedNotice(savedPdfNotice(outcome.path));
    } catch (error) {
      // A closed dialog's late failure belongs to no run on screen any more.
      if (mounted.current) {
        onStateChange({ pdfError: messageOf(error, PDF_UNKNOWN_FAILURE) + PDF_FALLBACK_NOTE });
      }
    } finally {
      if (mounted.current) onStateChange({ pdfBusy: false });
    }
  }

  function downloadHtml() {
    try {
      downloadDashboardHtml({ title });
    } catch (error) {
      onStateChange({ pdfError: messageOf(error, HTML_UNKNOWN_FAILURE) });
    }
  }

  function downloadMarkdown() {
    downloadText(
      exportFileName(title, "md"),
      markdownDocument(title, inputs.problemStatement, responseText),
      "text/markdown;charset=utf-8",
    );
  }

  const vertical = inputs.useCaseProfile || inputs.decisionType || null;
  const metadata = [
    { label: "Status", value: terminationLabel(result.termination_reason) },
    { label: "Outcome", value: outcomeSummary(result) },
    { label: "LLM calls", value: String(result.budget_usage.llm_calls) },
    { label: "Tokens", value: result.total_tokens.toLocaleString() },
  ];

  return (
    <div className="output-overlay" onClick={onClose}>
      <div
        ref={dialog}
        className="output-modal"
        role="dialog"
        aria-modal="true"
        aria-labelledby="output-modal-title"
        tabIndex={-1}
        onKeyDown={keepFocusInside}
        onClick={(event) => event.stopPropagation()}
      >
        <header className="output-modal-header">
          <h2 id="output-modal-title">Analysis Complete</h2>
          <button type="button" className="btn output-close" aria-label="Close" onClick={onClose}>
            ×
          </button>
        </header>
        <div className="output-modal-body">
          <ResponseDashboard
            prompt={lastRequest?.problem_statement ?? inputs.problemStatement}
            responseText={responseText}
            recommendations={result.recommendations}
            vetoedRecommendations={result.vetoed_solutions}
            visualBlocks={result.response_visuals}
            analysisType={inputs.mode === "full" ? "Deep analysis" : "Quick analysis"}
            vertical={vertical}
            durationMs={result.duration_ms}
            metadata={metadata}
          />
          {result.audit_trail.length > 0 && (
            <div className="output-run-details">
              <button
                type="button"
                className="btn"
                aria-expanded={state.runDetailsOpen}
                onClick={() => onStateChange({ runDetailsOpen: !state.runDetailsOpen })}
              >
                {state.runDetailsOpen ? "Hide run details" : "Show run details"}
              </button>
              {state.runDetailsOpen && <RunDetails result={result} />}
            </div>
          )}
        </div>
        <footer className="output-modal-footer">
          <button
            type="button"
            className="btn btn-primary"
            disabled={pdfDisabled}
            title={blocker ?? state.pdfError ?? PDF_HINT}
            onClick={() => void downloadPdf()}
          >
            {state.pdfBusy ? "Opening PDF..." : "Download PDF"}
          </button>
          <button type="button" className="btn" onClick={onClose}>
            New Analysis
          </button>
        </footer>
        {savedNotice && !state.pdfError && (
          <p className="output-pdf-notice" role="status">
            {savedNotice}
          </p>
        )}
        {state.pdfError && (
          <div className="output-pdf-error" role="alert">
            <p>{state.pdfError}</p>
            <div className="output-pdf-error-actions">
              <button
                type="button"
                className="btn"
                disabled={pdfDisabled}
                onClick={() => void downloadPdf()}
              >
                Retry PDF
              </button>
              <button type="button" className="btn" onClick={downloadHtml}>
                Download HTML
              </button>
              <button type="button" className="btn" onClick={downloadMarkdown}>
                Download Markdown
              </button>
              {supportLink && (
                <a className="btn" href={supportLink}>
                  Contact support
                </a>
              )}
            </div>
          </div>
        )}
      </div>
    </div>
  );
}
