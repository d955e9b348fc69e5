/** The client context panel: pasted context (saved data and web sources join it later). */
export function ContextPanel(props: {
  pastedContext: string;
  onPastedContextChange: (value: string) => void;
  onClose: () => void;
}) {
  return (
    <aside className="data-panel" aria-label="Client Context">
      <div className="data-panel-header">
        <h2>Client Context</h2>
        <button
          type="button"
          className="data-panel-close"
          aria-label="Close"
          onClick={props.onClose}
        >
          ×
        </button>
      </div>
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
    </aside>
  );
}
