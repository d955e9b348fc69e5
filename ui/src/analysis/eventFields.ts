// Tolerant readers of event fields: a missing or mistyped field falls back, never fails.
import { isRecord } from "../kit/isRecord";

export type EventRecord = Readonly<Record<string, unknown>>;

export const isObject: (value: unknown) => value is EventRecord = isRecord;

/** The value when it is a text with something other than white space (untrimmed), else "". */
export function textOf(value: unknown): string {
  return typeof value === "string" && value.trim() !== "" ? value : "";
}

/** The first non-blank text among the values, else "". */
export function firstText(...values: unknown[]): string {
  for (const value of values) {
    const text = textOf(value);
    if (text) return text;
  }
  return "";
}

/** The value when it is a finite number, else null. */
export function numberOf(value: unknown): number | null {
  return typeof value === "number" && Number.isFinite(value) ? value : null;
}

/** The non-blank text members of a list; a non-list counts as empty. */
export function textList(value: unknown): string[] {
  return Array.isArray(value) ? value.filter((item): item is string => textOf(item) !== "") : [];
}

/** The object members of a list; a non-list counts as empty. */
export function objectList(value: unknown): EventRecord[] {
  return Array.isArray(value) ? value.filter(isObject) : [];
}
