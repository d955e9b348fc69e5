// Geometry of the described charts in their 320 × 150 coordinate system: the plot runs from
// x 24 to 296 and from y 126 (bottom) to 24 (top).

import {
  binCounts,
  isFiniteNumber,
  isRecord,
  numericField,
  ownField,
  quantile,
  scaleLinear,
  valueRange,
  type ChartPoint,
  type Range,
  type Row,
} from "./binding";

export const PLOT = { left: 24, right: 296, top: 24, bottom: 126, width: 272 } as const;

export interface Rect {
  readonly x: number;
  readonly y: number;
  readonly width: number;
  readonly height: number;
}

/** A bar standing on the bottom of the plot with the height of its value in the range. */
function standingBar(value: number, range: Range, x: number, width: number): Rect {
  const h = PLOT.bottom - scaleLinear(value, range, [PLOT.bottom, PLOT.top]);
  return { x, y: PLOT.bottom - h, width, height: Math.max(1, h) };
}

export function barRects(points: readonly ChartPoint[]): Rect[] {
  const range = valueRange([0, ...points.map((point) => point.y)]);
  const slot = PLOT.width / Math.max(1, points.length);
  const width = Math.max(4, 0.66 * slot);
  return points.map((point, index) =>
    standingBar(point.y, range, PLOT.left + index * slot + (slot - width) / 2, width),
  );
}

/** Points mapped onto the plot, each axis over the range of its values. */
export function plotPoints(points: readonly ChartPoint[]): { x: number; y: number }[] {
  const xRange = valueRange(points.map((point) => point.x));
  const yRange = valueRange(points.map((point) => point.y));
  return points.map((point) => ({
    x: scaleLinear(point.x, xRange, [PLOT.left, PLOT.right]),
    y: scaleLinear(point.y, yRange, [PLOT.bottom, PLOT.top]),
  }));
}

/** "x,y" pairs with one decimal, as a polyline's points. */
export function polylinePoints(points: readonly { x: number; y: number }[]): string {
  return points.map((point) => `${point.x.toFixed(1)},${point.y.toFixed(1)}`).join(" ");
}

export function histogramBins(
  rows: readonly Row[],
  xField: unknown,
): {
  counts: number[];
  rects: Rect[];
} {
  const values = rows.map((row, index) => numericField(row, xField, index));
  const bins =
    values.length === 0 ? 1 : Math.min(8, Math.max(3, Math.ceil(Math.sqrt(values.length))));
  const counts = binCounts(values, valueRange(values), bins);
  const countRange = valueRange([0, ...counts]);
  const slot = PLOT.width / bins;
  const rects = counts.map((count, bin) =>
    standingBar(count, countRange, PLOT.left + bin * slot + 2, Math.max(2, slot - 4)),
  );
  return { counts, rects };
}

export interface BoxGeometry {
  readonly whisker: { readonly x1: number; readonly x2: number; readonly y: number };
  readonly box: Rect;
  readonly median: { readonly x: number; readonly y1: number; readonly y2: number };
}

export function boxPlot(rows: readonly Row[], yField: unknown): BoxGeometry {
  const values = rows.map((row, index) => numericField(row, yField, index + 1));
  const range = valueRange(values);
  const at = (value: number) => scaleLinear(value, range, [PLOT.left, PLOT.right]);
  const q1 = at(quantile(values, 0.25));
  const q3 = at(quantile(values, 0.75));
  return {
    whisker: { x1: at(quantile(values, 0)), x2: at(quantile(values, 1)), y: 75 },
    box: { x: q1, y: 51, width: Math.max(1, q3 - q1), height: 48 },
    median: { x: at(quantile(values, 0.5)), y1: 45, y2: 105 },
  };
}

export interface Cell extends Rect {
  readonly opacity: number;
}

function heatValue(row: Row, yField: unknown, index: number): number {
  const own = ownField(row, "value");
  if (isFiniteNumber(own)) return own;
  const chained = numericField(row, undefined, Number.NaN);
  if (!Number.isNaN(chained)) return chained;
  const named = typeof yField === "string" ? ownField(row, yField) : undefined;
  return isFiniteNumber(named) ? named : index + 1;
}

export function heatmapCells(rows: readonly Row[], yField: unknown): Cell[] {
  const values = rows.map((row, index) => heatValue(row, yField, index));
  const [min, max] = valueRange(values);
  const columns = Math.max(1, Math.ceil(Math.sqrt(rows.length)));
  const size = Math.min(PLOT.width, 102) / columns;
  return values.map((value, index) => ({
    x: PLOT.left + (index % columns) * size,
    y: PLOT.top + Math.floor(index / columns) * size,
    width: Math.max(1, size - 2),
    height: Math.max(1, size - 2),
    opacity: 0.18 + ((value - min) / (max - min || 1)) * 0.72,
  }));
}

export function matrixCells(nodeCount: number): Cell[] {
  const n = Math.min(5, Math.max(1, nodeCount));
  const size = Math.min(PLOT.width / n, 102 / n);
  const cells: Cell[] = [];
  for (let row = 0; row < n; row += 1) {
    for (let column = 0; column < n; column += 1) {
      cells.push({
        x: PLOT.left + column * size,
        y: PLOT.top + row * size,
        width: Math.max(1, size - 2),
        height: Math.max(1, size - 2),
        opacity: row === column ? 0.75 : 0.22,
      });
    }
  }
  return cells;
}

export interface DiagramNode {
  readonly x: number;
  readonly y: number;
  readonly label: string;
}

/** Node label: its label, else its id, else its position. */
export function nodeLabel(node: unknown, index: number): string {
  for (const key of ["label", "id"]) {
    const value = ownField(node, key);
    if ((typeof value === "string" && value !== "") || typeof value === "number")
      return String(value);
  }
  return String(index);
}

/**
 * The diagram's nodes, or the placeholders when it names none. A hole in the list is a
 * node without a label: the flow's lines join neighbours by position.
 */
export function diagramNodes(nodes: unknown, placeholders: readonly unknown[]): readonly unknown[] {
  return Array.isArray(nodes) && nodes.length > 0 ? Array.from(nodes) : placeholders;
}

export function treeNodes(nodes: readonly unknown[]): (DiagramNode & { level: number })[] {
  return nodes.map((node, index) => {
    const level = index === 0 ? 0 : 1 + Math.floor((index - 1) / 3);
    return { x: 50 + (index % 4) * 72, y: 28 + level * 44, level, label: nodeLabel(node, index) };
  });
}

export function flowNodes(nodes: readonly unknown[]): DiagramNode[] {
  const step = 320 / Math.max(1, nodes.length);
  return nodes.map((node, index) => ({
    x: step * index + step / 2,
    y: 75,
    label: nodeLabel(node, index),
  }));
}

export { isRecord };
