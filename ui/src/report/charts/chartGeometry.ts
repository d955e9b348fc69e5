// Geometry of the report charts. Bar and line charts: 520 × 250 with the plot from
// x 62 to 492 and y 24 to 204. Risk matrix: 280 × 234 with a 5 × 5 grid of 34-unit cells.

import { cutAtWord } from "../text/primitives";
import {
  chartRows,
  finiteField,
  formatChartValue,
  pickMetricField,
  rowLabel,
  textField,
  type VisualBlock,
  type VisualField,
} from "./visualBlocks";

export const CHART = {
  left: 62,
  right: 492,
  top: 24,
  bottom: 204,
  width: 430,
  height: 180,
} as const;

export interface Bar {
  readonly label: string;
  readonly value: number;
  readonly x: number;
  readonly width: number;
  readonly top: number;
  readonly height: number;
  readonly valueX: number;
  readonly text: string;
}

export interface BarChartGeometry {
  readonly metric: VisualField;
  readonly bars: readonly Bar[];
  readonly zeroX: number;
  readonly reference?: { readonly x: number; readonly label: string };
}

function referenceFor(block: VisualBlock, metric: VisualField) {
  const lines = Array.isArray(block.reference_lines) ? block.reference_lines : [];
  const entry = lines.find(
    (line) =>
      typeof line === "object" &&
      line !== null &&
      (metric.key === "value" || (line as Record<string, unknown>).metric === metric.key),
  ) as Record<string, unknown> | undefined;
  const value = entry?.value;
  if (typeof value !== "number" || !Number.isFinite(value)) return undefined;
  return { value, label: textField(entry?.label) || formatChartValue(value, metric.unit) };
}

export function barChartGeometry(block: VisualBlock): BarChartGeometry {
  const metric = pickMetricField(block);
  const items = chartRows(block)
    .map((row, index) => ({
      label: rowLabel(row, `Item ${index + 1}`),
      value: finiteField(row, metric.key),
    }))
    .filter((item): item is { label: string; value: number } => item.value !== undefined)
    .slice(0, 8);
  const reference = referenceFor(block, metric);
  const values = [...items.map((item) => item.value), ...(reference ? [reference.value] : [])];
  const lo = Math.min(0, ...values);
  const hi = Math.max(1, ...values);
  const span = Math.max(1, hi - lo);
  const xOf = (value: number) => CHART.left + ((value - lo) / span) * CHART.width;
  const band = CHART.height / Math.max(1, items.length);
  const bars = items.map((item, index) => {
    const x = xOf(Math.min(0, item.value));
    const width = Math.max(2, (Math.abs(item.value) / span) * CHART.width);
    return {
      ...item,
      x,
      width,
      top: CHART.top + index * band + 8,
      height: Math.max(12, band - 14),
      valueX: Math.min(486, x + width + 6),
      text: formatChartValue(item.value, metric.unit),
    };
  });
  return {
    metric,
    bars,
    zeroX: xOf(0),
    reference: reference && { x: xOf(reference.value), label: reference.label },
  };
}

export interface CostItem {
  readonly label: string;
  readonly value: number;
  readonly offset: number;
  readonly share: number;
}

/** Positive costs as shares of their total, at most ten. */
export function costComposition(block: VisualBlock): { items: CostItem[]; total: number } {
  const kept = chartRows(block)
    .map((row, index) => ({
      label: rowLabel(row, `Cost ${index + 1}`),
      value: finiteField(row, "value"),
    }))
    .filter(
      (item): item is { label: string; value: number } =>
        item.value !== undefined && item.value > 0,
    )
    .slice(0, 10);
  const total = kept.reduce((sum, item) => sum + item.value, 0);
  let offset = 0;
  const items = kept.map((item) => {
    const share = (item.value / total) * 100;
    const placed = { ...item, offset, share };
    offset += share;
    return placed;
  });
  return { items, total };
}

export interface LinePoint {
  readonly label: string;
  readonly value: number;
  readonly x: number;
  readonly y: number;
}

/** Points by year (or position from 1) and metric, on ranges that include 0 and 1. */
export function lineSeriesGeometry(block: VisualBlock): {
  metric: VisualField;
  points: LinePoint[];
} {
  const metric = pickMetricField(block);
  const raw = chartRows(block)
    .map((row, index) => ({
      label: rowLabel(row, `Point ${index + 1}`),
      x: finiteField(row, "year") ?? index + 1,
      value: finiteField(row, metric.key),
    }))
    .filter(
      (point): point is { label: string; x: number; value: number } => point.value !== undefined,
    )
    .slice(0, 40);
  const xs = raw.map((point) => point.x);
  const ys = raw.map((point) => point.value);
  const xMin = Math.min(0, ...xs);
  const xSpan = Math.max(1, Math.max(1, ...xs) - xMin);
  const yMin = Math.min(0, ...ys);
  const ySpan = Math.max(1, Math.max(1, ...ys) - yMin);
  const points = raw.map((point) => ({
    label: point.label,
    value: point.value,
    x: CHART.left + ((point.x - xMin) / xSpan) * CHART.width,
    y: CHART.top + (1 - (point.value - yMin) / ySpan) * CHART.height,
  }));
  return { metric, points };
}

export const RISK_GRID = { left: 86, top: 24, cell: 34, drawn: 32 } as const;

/** A 1-to-5 grade: none or 0 counts as 1, rounded half up, held within 1 to 5. */
function grade(value: number | undefined): number {
  const given = value === undefined || value === 0 ? 1 : value;
  return Math.min(5, Math.max(1, Math.floor(given + 0.5)));
}

export interface RiskDot {
  readonly label: string;
  readonly severity: number;
  readonly likelihood: number;
  readonly x: number;
  readonly y: number;
}

export function riskDots(block: VisualBlock): RiskDot[] {
  return chartRows(block)
    .slice(0, 16)
    .map((row) => {
      const severity = grade(finiteField(row, "severity"));
      const likelihood = grade(finiteField(row, "likelihood"));
      return {
        label: rowLabel(row, "Risk"),
        severity,
        likelihood,
        x: RISK_GRID.left + (likelihood - 0.5) * RISK_GRID.cell,
        y: RISK_GRID.top + (5 - severity + 0.5) * RISK_GRID.cell,
      };
    });
}

/** Characters a bar label line may hold before it is shortened (at a word). */
const LABEL_LINE_CHARS = 24;
/** Width of one character of the 10-unit chart text, on the generous side. */
const LABEL_CHAR_WIDTH = 5.8;
/** Labels end at x 54; the plot's left margin leaves them this much. */
const LABEL_ROOM = 52;

/**
 * A bar label in one line, or two split at the blank nearest its middle, each whole words.
 * A label too long for two lines fills the first and ends the second in "..." after a whole
 * word; the full label is the element's title.
 */
export function barLabelLines(label: string): string[] {
  const words = label
    .trim()
    .split(/\s+/)
    .filter((word) => word !== "");
  const whole = words.join(" ");
  if (whole.length <= 12 || words.length < 2) return [cutAtWord(whole, LABEL_LINE_CHARS)];
  if (whole.length > 2 * LABEL_LINE_CHARS) {
    // Too long for two lines: the first filled, the rest shortened.
    let split = 1;
    while (split < words.length && words.slice(0, split + 1).join(" ").length <= LABEL_LINE_CHARS) {
      split += 1;
    }
    const first = words.slice(0, split).join(" ");
    return [
      cutAtWord(first, LABEL_LINE_CHARS),
      cutAtWord(words.slice(split).join(" "), LABEL_LINE_CHARS),
    ];
  }
  let best: string[] = [whole];
  let longest = Infinity;
  for (let split = 1; split < words.length; split += 1) {
    const lines = [words.slice(0, split).join(" "), words.slice(split).join(" ")];
    const length = Math.max(...lines.map((line) => line.length));
    if (length < longest) {
      best = lines;
      longest = length;
    }
  }
  return best.map((line) => cutAtWord(line, LABEL_LINE_CHARS));
}

/** Units the chart's view box reaches left of x 0 so that every label line fits. */
export function labelOverhang(labels: readonly (readonly string[])[]): number {
  const chars = Math.max(0, ...labels.flat().map((line) => line.length));
  return Math.max(0, Math.ceil(chars * LABEL_CHAR_WIDTH - LABEL_ROOM));
}

/** Units the view box reaches right of x 520 so that texts starting at `x` end inside it. */
export function rightOverhang(
  texts: readonly { readonly x: number; readonly text: string; readonly bold?: boolean }[],
): number {
  // Bold texts (the reference label) run wider.
  const ends = texts.map(
    ({ x, text, bold }) => x + text.length * LABEL_CHAR_WIDTH * (bold ? 1.2 : 1) + 2,
  );
  return Math.max(0, Math.ceil(Math.max(0, ...ends) - 520));
}
