import "./context.css";
import type { ClientDataEntry, ScrapedSource } from "../server/apiClient";
import { SavedDataSection } from "./SavedDataSection";
import type { ClientContextActions } from "./useClientContext";
import { WebSourcesSection } from "./WebSourcesSection";

export interface ContextPanelProps {
  pastedContext: string;
  onPastedContextChange: (value: string) => void;
  onClose: () => void;
  clientId: string | null;
  role: string | null;
  savedData: readonly ClientDataEntry[];
  scrapedSources: readonly ScrapedSource[];
  actions: ClientContextActions;
}

/** The client context: pasted text, saved data with uploads, and web sources for operators. */
export function ContextPanel(props: ContextPanelProps) {
  const { actions } = props;
  return (
    <aside className="data-panel" aria-label="Client Context">
      <div className="data-panel-header">
        <h2 className="data-panel-title">Client Context</h2>
        <button
          type="button"
          className="data-panel-close"
          aria-label="Close"
          onClick={props.onClose}
        >
          ×
        </button>
      </div>
      {actions.form.dataError && (
        <button
          type="button"
          className="data-error"
          role="alert"
          onClick={() => actions.patch({ dataError: "" })}
        >
          {actions.form.dataError} <span className="data-error-dismiss">(click to dismiss)</span>
        </button>
      )}
      <p className="data-panel-hint">
        Paste any supporting data, financial reports, market research, or other context the agents
        should consider.
      </p>
      <textarea
        className="context-textarea"
        aria-label="Pasted context"
        placeholder="Paste context here..."
        value={props.pastedContext}
        onChange={(event) => props.onPastedContextChange(event.target.value)}
      />
      <SavedDataSection clientId={props.clientId} savedData={props.savedData} actions={actions} />
      <WebSourcesSection
        operator={props.role === "operator"}
        sources={props.scrapedSources}
        actions={actions}
      />
    </aside>
  );
}
