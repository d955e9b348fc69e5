/**
 * Stand-ins that hold the layout of panels still to come (live scene, result
 * dialog, history browser). Each keeps the root's
 * contract: it receives the values and callbacks the real panel will receive.
 */

import { useEffect } from "react";
import { terminationLabel } from "../analysis/result";
import type { AnalysisResult } from "../analysis/result";
import { BrandLockup } from "./MainHeader";
import { outcomeSummary } from "../analysis/practicality/validation";

export function ResultDialogSlot({
  result,
  onClose,
}: {
  result: AnalysisResult;
  onClose: () => void;
}) {
  useEffect(() => {
    const onKey = (event: KeyboardEvent) => {
      if (event.key === "Escape") onClose();
    };
    window.addEventListener("keydown", onKey);
    return () => window.removeEventListener("keydown", onKey);
  }, [onClose]);
  return (
    <div className="result-overlay" onClick={onClose}>
      <div
        className="result-dialog"
        role="dialog"
        aria-modal="true"
        aria-labelledby="result-dialog-title"
        onClick={(event) => event.stopPropagation()}
      >
        <h2 id="result-dialog-title">Analysis complete</h2>
        <p>
          {terminationLabel(result.termination_reason)}. {outcomeSummary(result)}.
        </p>
        <div className="result-dialog-actions">
          <button type="button" className="btn btn-primary" onClick={onClose}>
            New Analysis
          </button>
          <button type="button" className="btn" aria-label="Close" onClick={onClose}>
            ×
          </button>
        </div>
      </div>
    </div>
  );
}

export function HistorySlot({
  onBack,
}: {
  onBack: () => void;
  onFollowUp: (entry: { prompt: string; final_output: string }) => void;
}) {
  return (
    <div className="app-history">
      <header className="main-header history-header">
        <BrandLockup subtitle="History" />
        <div className="header-actions">
          <button type="button" className="btn" onClick={onBack}>
            Back
          </button>
        </div>
      </header>
      <h1 className="history-heading">Your previous analyses</h1>
    </div>
  );
}
