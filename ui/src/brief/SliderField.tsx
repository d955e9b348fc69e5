import { useState, type CSSProperties } from "react";
import { acceptTypedNumber, boundedTypedNumber, sliderPercent } from "./sliderRules";

export interface SliderFieldProps {
  label: string;
  value: number;
  min: number;
  max: number;
  step: number;
  lowLabel: string;
  highLabel: string;
  onChange: (value: number) => void;
}

/** A labelled number field and range slider over the same value, with its two extremes. */
export function SliderField(props: SliderFieldProps) {
  const { label, value, min, max, step } = props;
  const style = { "--slider-pct": `${sliderPercent(value, min, max)}%` } as CSSProperties;
  // The text as typed, while the field is being edited: a number on its way to one in range
  // ("5" on the way to "5000") stays as typed instead of springing back.
  const [draft, setDraft] = useState<string | null>(null);
  const settle = () => {
    if (draft === null) return;
    const bounded = boundedTypedNumber(draft, min, max);
    if (bounded !== null && bounded !== value) props.onChange(bounded);
    setDraft(null);
  };
  return (
    <div className="slider-block" style={style}>
      <div className="slider-head">
        <span className="slider-label">{label}</span>
        <input
          type="number"
          className="slider-number tabular"
          aria-label={`${label} value`}
          min={min}
          max={max}
          step={step}
          value={draft ?? value}
          onChange={(event) => {
            setDraft(event.target.value);
            const typed = acceptTypedNumber(event.target.value, min, max);
            if (typed !== null) props.onChange(typed);
          }}
          onBlur={settle}
          onKeyDown={(event) => {
            if (event.key === "Enter") settle();
          }}
        />
      </div>
      <input
        type="range"
        className="slider-range"
        aria-label={label}
        min={min}
        max={max}
        step={step}
        value={value}
        onChange={(event) => props.onChange(Number(event.target.value))}
      />
      <div className="slider-extremes">
        <span>{props.lowLabel}</span>
        <span>{props.highLabel}</span>
      </div>
    </div>
  );
}
