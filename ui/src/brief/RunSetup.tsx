import type { ReactNode } from "react";
import type { AnalysisMode, EffortLevel } from "./runInputs";

const MODE_CHOICES: ReadonlyArray<[AnalysisMode, string]> = [
  ["simple", "Quick"],
  ["full", "Deep"],
];
const MODE_NOTES: Readonly<Record<AnalysisMode, string>> = {
  simple: "One focused pass for a direct recommendation.",
  full: "Adds critique, validation, and repair passes.",
};
const EFFORT_CHOICES: ReadonlyArray<[EffortLevel, string]> = [
  ["low", "Low"],
  ["medium", "Medium"],
  ["high", "High"],
];
const EFFORT_NOTES: Readonly<Record<EffortLevel, string>> = {
  low: "Fastest path when the tradeoff is already clear.",
  medium: "Balanced default for most decisions.",
  high: "More exhaustive, slower, and more expensive.",
};

export interface RunSetupProps {
  mode: AnalysisMode;
  effort: EffortLevel;
  onModeChange: (mode: AnalysisMode) => void;
  onEffortChange: (effort: EffortLevel) => void;
  advancedOpen: boolean;
  onToggleAdvanced: () => void;
  /** The advanced panel, shown while open. */
  advanced: ReactNode;
}

function ChoiceGroup<T extends string>(props: {
  label: string;
  choices: ReadonlyArray<[T, string]>;
  value: T;
  onChange: (value: T) => void;
}) {
  return (
    <div className="choice-group" role="group" aria-label={props.label}>
      {props.choices.map(([value, text]) => (
        <button
          key={value}
          type="button"
          className={value === props.value ? "choice is-selected" : "choice"}
          aria-pressed={value === props.value}
          onClick={() => props.onChange(value)}
        >
          {text}
        </button>
      ))}
    </div>
  );
}

/** The run type and effort of the next analysis, and the advanced controls behind a toggle. */
export function RunSetup(props: RunSetupProps) {
  const { mode, effort, onModeChange, onEffortChange } = props;
  return (
    <section className="run-setup-panel" aria-label="Run setup">
      <p className="eyebrow">Profile</p>
      <h2>Choose the run</h2>
      <div className="setup-field">
        <span className="setup-label">Run type</span>
        <ChoiceGroup
          label="Analysis mode"
          choices={MODE_CHOICES}
          value={mode}
          onChange={onModeChange}
        />
        <p className="setup-note">{MODE_NOTES[mode]}</p>
      </div>
      <div className="setup-field">
        <span className="setup-label">Effort</span>
        <ChoiceGroup
          label="Effort level"
          choices={EFFORT_CHOICES}
          value={effort}
          onChange={onEffortChange}
        />
        <p className="setup-note">{EFFORT_NOTES[effort]}</p>
      </div>
      <p className="setup-note">
        Sagewell will choose the internal thresholds and framework mix automatically.
      </p>
      <button
        type="button"
        className="advanced-toggle"
        aria-expanded={props.advancedOpen}
        onClick={props.onToggleAdvanced}
      >
        {props.advancedOpen ? "Hide system details" : "System details & advanced controls"}
      </button>
      {props.advancedOpen && props.advanced}
    </section>
  );
}
