/**
 * Stand-ins that hold the layout of panels still to come (live scene, history
 * browser, error panel). Each keeps the root's
 * contract: it receives the values and callbacks the real panel will receive.
 */

import { formatErrorEntry, getErrorEntries } from "../errors/errorLog";
import { Panel } from "../kit";
import { BrandLockup } from "./MainHeader";

/** The three network stages; the dominant one takes the wide column. */
export function AnalysisSceneSlot() {
  return (
    <div className="analysis-grid">
      <Panel intent="theory" className="theory-stage" aria-label="Theory Network">
        <h2 className="stage-title">Theory Network</h2>
      </Panel>
      <Panel intent="connectivity" className="connectivity-stage" aria-label="Connectivity Agent">
        <h2 className="stage-title">Connectivity Agent</h2>
      </Panel>
      <Panel intent="practicality" className="practicality-stage" aria-label="Practicality Network">
        <h2 className="stage-title">Practicality Network</h2>
      </Panel>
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

export function ErrorBadgeSlot({ count, onOpen }: { count: number; onOpen: () => void }) {
  return (
    <button type="button" className="error-badge" onClick={onOpen} aria-label={`${count} errors`}>
      {count}
    </button>
  );
}

export function ErrorPanelSlot({ onClose }: { onClose: () => void }) {
  return (
    <div className="error-panel" role="dialog" aria-label="Error log">
      <div className="error-panel-header">
        <h2>Error log</h2>
        <button type="button" className="btn" aria-label="Close" onClick={onClose}>
          ×
        </button>
      </div>
      <pre className="error-panel-list">{getErrorEntries().map(formatErrorEntry).join("\n\n")}</pre>
    </div>
  );
}
