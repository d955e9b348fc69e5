import type { ReactNode } from "react";

export interface ParameterControlProps {
  label: string;
  /** The effective value as shown. */
  valueText: string;
  auto: boolean;
  onToggleAuto: () => void;
  /** The slider, shown only while the parameter is set by hand. */
  children: ReactNode;
}

/** One of the automatic parameters: its effective value, Auto/Manual, and the manual slider. */
export function ParameterControl(props: ParameterControlProps) {
  return (
    <div className={props.auto ? "parameter-control is-auto" : "parameter-control is-manual"}>
      <div className="parameter-head">
        <span className="parameter-label">{props.label}</span>
        <span className="parameter-value tabular">{props.valueText}</span>
        <button
          type="button"
          className="parameter-mode"
          aria-pressed={props.auto}
          aria-label={`${props.label}: ${props.auto ? "Auto" : "Manual"}`}
          onClick={props.onToggleAuto}
        >
          {props.auto ? "Auto" : "Manual"}
        </button>
      </div>
      {!props.auto && props.children}
    </div>
  );
}
