import { useEffect, useRef, type KeyboardEvent } from "react";
import { bringIntoView } from "./bringIntoView";
import { grouped } from "./sliderRules";

export interface DecisionBriefProps {
  problemStatement: string;
  onProblemStatementChange: (value: string) => void;
  contextItemCount: number;
  contextOpen: boolean;
  onToggleContext: () => void;
  canStart: boolean;
  onStart: () => void;
  /** Asks for the brief to be scrolled into view and focused (a new or follow-up analysis). */
  focusRequested?: boolean;
  /** Called once the requested focus is given. */
  onFocused?: () => void;
}

/** The decision brief with its readiness, counts, context switch and Start. */
export function DecisionBrief(props: DecisionBriefProps) {
  const { canStart, contextItemCount, focusRequested, onFocused } = props;
  const textArea = useRef<HTMLTextAreaElement>(null);

  useEffect(() => {
    const field = textArea.current;
    if (!focusRequested || !field) return;
    bringIntoView(field);
    onFocused?.();
  }, [focusRequested, onFocused]);

  function handleKeyDown(event: KeyboardEvent<HTMLTextAreaElement>) {
    // Enter starts when the run can start; otherwise it is an ordinary line break.
    if (event.key !== "Enter" || event.shiftKey || !canStart) return;
    // The Enter that confirms an input method's composition (Chinese, Japanese) is the
    // composition's own; some engines report it only by the key code 229.
    if (event.nativeEvent.isComposing || event.keyCode === 229) return;
    event.preventDefault();
    props.onStart();
  }

  return (
    <section className="decision-panel" aria-labelledby="decision-heading">
      <div className="panel-heading-row">
        <div>
          <p className="eyebrow">Decision brief</p>
          <h2 id="decision-heading">What decision are you making?</h2>
        </div>
        <span className={canStart ? "readiness-chip ready" : "readiness-chip idle"}>
          {canStart ? "Ready" : "Draft"}
        </span>
      </div>
      <textarea
        ref={textArea}
        className="problem-input decision-textarea"
        rows={9}
        aria-label="Decision brief"
        placeholder="Describe the strategic question, constraints, and decision deadline..."
        value={props.problemStatement}
        onChange={(event) => props.onProblemStatementChange(event.target.value)}
        onKeyDown={handleKeyDown}
      />
      <div className="decision-meta">
        <span className="tabular">{grouped(props.problemStatement.trim().length)} chars</span>
        <span>
          {contextItemCount} context item{contextItemCount === 1 ? "" : "s"}
        </span>
        <button type="button" className="btn btn-secondary" onClick={props.onToggleContext}>
          {props.contextOpen ? "Close context" : "Context"}
        </button>
        <button
          type="button"
          className="btn btn-primary"
          disabled={!canStart}
          onClick={props.onStart}
        >
          Start analysis
        </button>
      </div>
    </section>
  );
}
