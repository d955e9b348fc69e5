/** Rules of the numeric controls: where the slider sits, which typed numbers count. */

import type { AutoParameter } from "./runInputs";

/** Position of a value in its range as a percentage, 0 to 100 (a zero range counts as 1). */
export function sliderPercent(value: number, min: number, max: number): number {
  const span = max - min || 1;
  return Math.min(100, Math.max(0, ((value - min) / span) * 100));
}

/** A typed number, when it lies within the range; anything else is ignored. */
export function acceptTypedNumber(text: string, min: number, max: number): number | null {
  if (text.trim() === "") return null;
  const value = Number(text);
  return Number.isFinite(value) && value >= min && value <= max ? value : null;
}

/**
 * A typed number once the field is left: brought into the range; nothing (the value stays)
 * for a text that is not a number.
 */
export function boundedTypedNumber(text: string, min: number, max: number): number | null {
  if (text.trim() === "") return null;
  const value = Number(text);
  return Number.isFinite(value) ? Math.min(max, Math.max(min, value)) : null;
}

/**
 * Flips a parameter between automatic and manual. Going manual starts the slider
 * at the automatic value; going back to automatic keeps the manual value.
 */
export function toggleAutomatic(parameter: AutoParameter, automaticValue: number): AutoParameter {
  return parameter.auto
    ? { auto: false, manual: automaticValue }
    : { auto: true, manual: parameter.manual };
}

// What `toLocaleString()` uses, built once: building a formatter per call is slow enough to
// be felt while typing.
const LOCALE_DIGITS = new Intl.NumberFormat();

/** Digits grouped as the locale writes them. */
export function grouped(value: number): string {
  return LOCALE_DIGITS.format(value);
}
