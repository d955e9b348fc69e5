import type { ReactNode } from "react";
import type { AnalysisMode } from "../brief/runInputs";

export interface AnalysisScreenProps {
  mode: AnalysisMode;
  runNumber: number;
  onCancel: () => void;
  /** The live scene; the error view or the result dialog lie over it. */
  children: ReactNode;
}

export function AnalysisScreen({ mode, runNumber, onCancel, children }: AnalysisScreenProps) {
  return (
    <main className="app-analysis">
      <header className="main-header analysis-header">
        <div className="brand-text">
          <span className="brand-name">SAGEWELL</span>
        </div>
        <span className="header-badge">ANALYSIS</span>
        <span className={`header-badge mode-badge mode-${mode}`}>{mode.toUpperCase()}</span>
        {runNumber > 1 && <span className="header-badge run-badge">RUN {runNumber}</span>}
        <div className="header-actions">
          <button type="button" className="btn btn-cancel" onClick={onCancel}>
            Cancel
          </button>
        </div>
      </header>
      <div className="analysis-body">{children}</div>
    </main>
  );
}
