// Data binding of visualization specs: where in the surrounding data a spec's values are,
// how any value becomes chart rows, and the scales the described charts share.

import { isRecord } from "../../kit/isRecord";

export type Row = Record<string, unknown>;

export interface SpecAxis {
  readonly field?: unknown;
  readonly label?: unknown;
}

/** A versioned declarative chart description; every field may be missing or mistyped. */
export interface VisualizationSpec {
  readonly spec_version?: unknown;
  readonly intent?: unknown;
  readonly artifact_id?: unknown;
  readonly data_binding?: { readonly source?: unknown; readonly selector?: unknown } | null;
  readonly graph?: {
    readonly kind?: unknown;
    readonly x_axis?: SpecAxis | null;
    readonly y_axis?: SpecAxis | null;
    readonly series?: unknown;
  } | null;
  readonly table?: { readonly columns?: unknown } | null;
  readonly diagram?: { readonly kind?: unknown; readonly nodes?: unknown } | null;
  readonly stream?: { readonly shape?: unknown } | null;
}

export interface RenderContext {
  readonly mode?: string;
  readonly data?: unknown;
  readonly event?: unknown;
  readonly events?: readonly unknown[];
}

export interface ChartPoint {
  readonly x: number;
  readonly y: number;
  readonly label: string;
  readonly value: number;
}

export type Range = readonly [number, number];

export { isRecord };

export function isFiniteNumber(value: unknown): value is number {
  return typeof value === "number" && Number.isFinite(value);
}

/** A field of an object, only its own (never one inherited from the prototype). */
export function ownField(value: unknown, key: string): unknown {
  if (typeof value !== "object" || value === null) return undefined;
  return Object.prototype.hasOwnProperty.call(value, key)
    ? (value as Record<string, unknown>)[key]
    : undefined;
}

/** The value at a dotted path such as "$.outputs.series.0"; "$" or nothing is the value. */
export function selectPath(value: unknown, selector: unknown): unknown {
  let path = typeof selector === "string" ? selector.trim() : "";
  if (path.startsWith("$.")) path = path.slice(2);
  else if (path.startsWith("$")) path = path.slice(1);
  if (path === "") return value;
  let current = value;
  for (const segment of path.split(".")) {
    if (segment === "") continue;
    if (typeof current !== "object" || current === null) return undefined;
    if (Array.isArray(current) && /^\d+$/.test(segment)) current = current[Number(segment)];
    else current = ownField(current, segment);
  }
  return current;
}

/** The bound value: the event (or last event) for "analysis_event" bindings, else the data. */
export function resolveBoundData(spec: VisualizationSpec, context: RenderContext): unknown {
  const binding = isRecord(spec.data_binding) ? spec.data_binding : {};
  let base: unknown = context.data;
  if (binding.source === "analysis_event") {
    const events = Array.isArray(context.events) ? context.events : [];
    if (context.event !== undefined && context.event !== null) base = context.event;
    else if (events.length > 0) base = events[events.length - 1];
  }
  return selectPath(base, binding.selector);
}

/** Chart rows from a list, a record of lists or a record of values. */
export function toRows(value: unknown): Row[] {
  if (Array.isArray(value)) {
    const rows: Row[] = [];
    value.forEach((element, index) => {
      if (isRecord(element)) rows.push(element);
      else if (typeof element === "number") rows.push({ x: index, y: element, value: element });
    });
    return rows;
  }
  if (!isRecord(value)) return [];
  const entries = Object.entries(value);
  const lists = entries.filter((entry): entry is [string, unknown[]] => Array.isArray(entry[1]));
  if (lists.length > 0) {
    const count = Math.max(...lists.map(([, list]) => list.length));
    return Array.from({ length: count }, (_, index) => {
      const row: Row = { x: index };
      for (const [key, list] of lists) if (index < list.length) row[key] = list[index];
      return row;
    });
  }
  return entries.map(([key, field], index) => ({
    x: index,
    label: key,
    y: typeof field === "number" ? field : index + 1,
    value: field,
  }));
}

/** Rows of a spec: the bound data, else its first graph series. */
export function specRows(spec: VisualizationSpec, context: RenderContext): Row[] {
  const rows = toRows(resolveBoundData(spec, context));
  if (rows.length > 0) return rows;
  const series = isRecord(spec.graph) ? spec.graph.series : undefined;
  const first = Array.isArray(series) ? series[0] : undefined;
  if (first === undefined || first === null) return [];
  const pick = (key: string) => {
    const field = ownField(first, key);
    return field === undefined || field === null ? undefined : field;
  };
  return toRows(pick("data") ?? pick("values") ?? pick("points") ?? first);
}

const NUMERIC_FALLBACKS = ["y", "value", "score", "count", "x"];

/** The named field when it is a finite number, else the first finite of y, value, score, count, x. */
export function numericField(row: unknown, field: unknown, fallback: number): number {
  if (typeof field === "string" && field !== "") {
    const value = ownField(row, field);
    if (isFiniteNumber(value)) return value;
  }
  for (const key of NUMERIC_FALLBACKS) {
    const value = ownField(row, key);
    if (isFiniteNumber(value)) return value;
  }
  return fallback;
}

const textual = (value: unknown) => typeof value === "string" || typeof value === "number";

/** The named field, else label, else name, as text when it is a string or number. */
export function labelField(row: unknown, field: unknown, fallback: string): string {
  if (typeof field === "string" && field !== "") {
    const value = ownField(row, field);
    if (textual(value)) return String(value);
  }
  for (const key of ["label", "name"]) {
    const value = ownField(row, key);
    if (textual(value)) return String(value);
  }
  return fallback;
}

/** Points of a graph spec: x and y by the axes' fields with the fallback chain. */
export function toPoints(graph: VisualizationSpec["graph"], rows: readonly Row[]): ChartPoint[] {
  const xField = isRecord(graph) ? ownField(graph.x_axis, "field") : undefined;
  const yField = isRecord(graph) ? ownField(graph.y_axis, "field") : undefined;
  return rows.map((row, index) => {
    const y = numericField(row, yField, index + 1);
    return {
      x: numericField(row, xField, index),
      y,
      label: labelField(row, xField, String(index + 1)),
      value: y,
    };
  });
}

/** Smallest and largest finite value; 0 to 1 for none, m − 1 to m + 1 when all are m. */
export function valueRange(values: Iterable<unknown>): Range {
  let min = Number.POSITIVE_INFINITY;
  let max = Number.NEGATIVE_INFINITY;
  for (const value of values) {
    if (!isFiniteNumber(value)) continue;
    if (value < min) min = value;
    if (value > max) max = value;
  }
  if (min === Number.POSITIVE_INFINITY) return [0, 1];
  if (min === max) return [min - 1, max + 1];
  return [min, max];
}

/** Maps a value from the domain onto the range; the middle of the range for an empty domain. */
export function scaleLinear(value: number, domain: Range, range: Range): number {
  const [d0, d1] = domain;
  const [r0, r1] = range;
  if (d0 === d1) return (r0 + r1) / 2;
  return r0 + ((value - d0) / (d1 - d0)) * (r1 - r0);
}

/** The axis label, else its field, else the fallback. */
export function axisLabel(axis: unknown, fallback: string): string {
  for (const key of ["label", "field"]) {
    const value = ownField(axis, key);
    if (typeof value === "string" && value !== "") return value;
  }
  return fallback;
}

/** Linear-interpolated quantile p of the values; 0 for none. */
export function quantile(values: readonly number[], p: number): number {
  if (values.length === 0) return 0;
  const sorted = [...values].sort((a, b) => a - b);
  const rank = (sorted.length - 1) * p;
  const index = Math.floor(rank);
  if (index + 1 >= sorted.length) return sorted[index];
  return sorted[index] + (rank - index) * (sorted[index + 1] - sorted[index]);
}

/** Counts of the values in equal bins over the range. */
export function binCounts(values: readonly number[], range: Range, bins: number): number[] {
  const counts = new Array<number>(bins).fill(0);
  const [min, max] = range;
  const width = max - min || 1;
  for (const value of values) {
    const bin = Math.floor(((value - min) / width) * bins);
    counts[Math.min(bins - 1, Math.max(0, bin))] += 1;
  }
  return counts;
}
