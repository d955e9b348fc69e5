const FRAMEWORK_HINT =
  "Hint: Ensure theory frameworks are uploaded and agents are published in the admin app, or enable density mode with linked knowledge bases.";

export function needsFrameworkHint(errorText: string): boolean {
  return /theory|density/i.test(errorText);
}

/** The failed run's message over the analysis screen, with the way back. */
export function ErrorView({ errorText, onReturn }: { errorText: string; onReturn: () => void }) {
  return (
    <div className="error-view" role="alert">
      <p className="error-view-text">{errorText}</p>
      {needsFrameworkHint(errorText) && <p className="error-view-hint">{FRAMEWORK_HINT}</p>}
      <button type="button" className="btn btn-primary" onClick={onReturn}>
        Return to Input
      </button>
    </div>
  );
}
