// Typed visual blocks of a finished analysis: normalisation, rows, fields, value formats
// and the raw-data columns of the "Visual Findings" gallery.
import { isRecord } from "../../kit/isRecord";

export type DataRow = Record<string, unknown>;

export interface VisualField {
  readonly key: string;
  readonly label: string;
  readonly unit: string;
}

/** One entry of a result's `response_visuals`, as sent; only `id` and `data` are checked. */
export interface VisualBlock {
  readonly id: string;
  readonly type?: unknown;
  readonly title?: unknown;
  readonly subtitle?: unknown;
  readonly data: readonly unknown[];
  readonly fields?: unknown;
  readonly reference_lines?: unknown;
  readonly [extra: string]: unknown;
}

/** A field as text when it is a string; empty otherwise. */
export function textField(value: unknown): string {
  return typeof value === "string" ? value : "";
}

/** At most eight blocks with rows and distinct ids; blank ids get "visual-<n>". */
export function normalizeVisualBlocks(list: unknown): VisualBlock[] {
  const blocks: VisualBlock[] = [];
  const ids = new Set<string>();
  for (const entry of Array.isArray(list) ? list : []) {
    if (!isRecord(entry)) continue;
    const given = entry.id;
    let id = typeof given === "string" ? given : "";
    if (id.trim() === "") {
      // A generated id steps past ids already kept, so a block is never lost to our own name.
      let number = blocks.length + 1;
      while (ids.has(`visual-${number}`)) number += 1;
      id = `visual-${number}`;
    }
    if (ids.has(id) || !Array.isArray(entry.data) || entry.data.length === 0) continue;
    ids.add(id);
    blocks.push({ ...entry, id, data: entry.data });
    if (blocks.length === 8) break;
  }
  return blocks;
}

/** The object rows of a block, at most 24. */
export function chartRows(block: VisualBlock): DataRow[] {
  const data = Array.isArray(block.data) ? block.data : [];
  return data.filter(isRecord).slice(0, 24);
}

/** The field when it is a finite number (numbers written as text do not count). */
export function finiteField(row: DataRow, key: string): number | undefined {
  const value = Object.prototype.hasOwnProperty.call(row, key) ? row[key] : undefined;
  return typeof value === "number" && Number.isFinite(value) ? value : undefined;
}

/** The first present of label, name, scenario, case, as text; else the fallback. */
export function rowLabel(row: DataRow, fallback: string): string {
  for (const key of ["label", "name", "scenario", "case"]) {
    const value = Object.prototype.hasOwnProperty.call(row, key) ? row[key] : undefined;
    if (value === undefined || value === null) continue;
    return typeof value === "string" || typeof value === "number" ? String(value) : fallback;
  }
  return fallback;
}

function fieldsOf(block: VisualBlock): VisualField[] {
  const fields = Array.isArray(block.fields) ? block.fields : [];
  return fields.filter(isRecord).map((field) => ({
    key: textField(field.key),
    label: textField(field.label),
    unit: textField(field.unit),
  }));
}

/** The metric to chart: a DSCR field, else "value", else the first field, else "value". */
export function pickMetricField(block: VisualBlock): VisualField {
  const fields = fieldsOf(block);
  return (
    fields.find((field) => `${field.key} ${field.label}`.toLowerCase().includes("dscr")) ??
    fields.find((field) => field.key === "value") ??
    fields[0] ?? { key: "value", label: "Value", unit: "" }
  );
}

/** Rounds half up (towards positive infinity) to the given decimals. */
function roundHalfUp(value: number, decimals: number): number {
  const scale = 10 ** decimals;
  // 1.005 × 100 is 100.49999999999999 in binary; twelve digits give back the decimal 100.5.
  return Math.floor(Number((value * scale).toPrecision(12)) + 0.5) / scale;
}

/** Units that are money: amounts in them are written in M, K or whole units after the sign. */
const CURRENCY_UNITS = ["$", "€", "£"];

/** The money unit of a block's value field ("€" for a euro plan); dollars when it names none. */
export function moneyUnit(block: VisualBlock): string {
  const unit = fieldsOf(block).find((field) => field.key === "value")?.unit ?? "";
  return CURRENCY_UNITS.includes(unit) ? unit : "$";
}

/** A chart value in its unit: money in M, K or whole units, "%", "x", or a plain number. */
export function formatChartValue(value: number, unit: string, locale?: string): string {
  if (!Number.isFinite(value)) return String(value);
  if (CURRENCY_UNITS.includes(unit)) {
    const size = Math.abs(value);
    if (size >= 1_000_000) return `${unit}${roundHalfUp(value / 1_000_000, 2).toFixed(2)}M`;
    if (size >= 1_000) return `${unit}${roundHalfUp(value / 1_000, 0)}K`;
    return `${unit}${roundHalfUp(value, 0).toLocaleString(locale)}`;
  }
  if (unit === "%") return `${Number.isInteger(value) ? value : roundHalfUp(value, 1).toFixed(1)}%`;
  if (unit === "x") return `${roundHalfUp(value, 2).toFixed(2)}x`;
  return value.toLocaleString(locale, { maximumFractionDigits: 2 });
}

const FRONT_COLUMNS = [
  "label",
  "value",
  "share",
  "severity",
  "likelihood",
  "score",
  "mitigation",
  "recommendation",
];

/** Field names of the rows, the usual ones first, at most ten. */
export function rawDataColumns(block: VisualBlock): string[] {
  const seen = new Set<string>();
  for (const row of chartRows(block)) for (const key of Object.keys(row)) seen.add(key);
  const front = FRONT_COLUMNS.filter((key) => seen.has(key));
  const rest = [...seen].filter((key) => !FRONT_COLUMNS.includes(key));
  return [...front, ...rest].slice(0, 10);
}

/**
 * A raw-data cell as the charts write its number: in the unit of its column's field (a cost
 * composition's values are money), else with the locale's grouping; other values as text.
 */
export function rawCellText(
  block: VisualBlock,
  column: string,
  value: unknown,
  locale?: string,
): string {
  if (typeof value !== "number" || !Number.isFinite(value)) return cellText(value);
  const unit =
    fieldsOf(block).find((field) => field.key === column)?.unit ??
    (block.type === "cost_composition" && column === "value" ? moneyUnit(block) : "");
  return formatChartValue(value, unit, locale);
}

/** A raw cell as text: empty when missing, JSON for lists and objects. */
export function cellText(value: unknown): string {
  if (value === undefined || value === null) return "";
  if (typeof value === "object") return JSON.stringify(value);
  return String(value);
}
