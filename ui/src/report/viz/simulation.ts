// Simulation outputs: the paths of a path ensemble, the bins of a distribution and the
// formatting of key figures, in the 520 × 220 system (plot x 34 to 486, y 196 to 24).

import {
  binCounts,
  isFiniteNumber,
  isRecord,
  ownField,
  scaleLinear,
  valueRange,
  type Range,
} from "./binding";

export const SIM_PLOT = { left: 34, right: 486, top: 24, bottom: 196, width: 452 } as const;

export interface SimulationPoint {
  readonly x: number;
  readonly y: number;
}

export interface SimulationSeries {
  readonly id: string;
  readonly role: unknown;
  readonly points: readonly SimulationPoint[];
}

/** Series with their finite points; those with fewer than two points are dropped. */
export function validSeries(series: unknown): SimulationSeries[] {
  if (!Array.isArray(series)) return [];
  const valid: SimulationSeries[] = [];
  series.forEach((entry, index) => {
    const id = ownField(entry, "id");
    const points = ownField(entry, "points");
    const finite = Array.isArray(points)
      ? points
          .filter(
            (point) => isFiniteNumber(ownField(point, "x")) && isFiniteNumber(ownField(point, "y")),
          )
          .map((point) => ({ x: point.x as number, y: point.y as number }))
      : [];
    if (finite.length < 2) return;
    valid.push({
      id: typeof id === "string" && id !== "" ? id : `series-${index}`,
      role: ownField(entry, "role"),
      points: finite,
    });
  });
  return valid;
}

/** The series mapped onto the plot, each over the range of all series together. */
export function ensemblePaths(series: readonly SimulationSeries[]): SimulationPoint[][] {
  const all = series.flatMap((entry) => entry.points);
  const xRange: Range = valueRange(all.map((point) => point.x));
  const yRange: Range = valueRange(all.map((point) => point.y));
  return series.map((entry) =>
    entry.points.map((point) => ({
      x: scaleLinear(point.x, xRange, [SIM_PLOT.left, SIM_PLOT.right]),
      y: scaleLinear(point.y, yRange, [SIM_PLOT.bottom, SIM_PLOT.top]),
    })),
  );
}

export interface DistributionBar {
  readonly x: number;
  readonly y: number;
  readonly width: number;
  readonly height: number;
  readonly count: number;
}

/** Bars of the finite sample values: 6 to 18 bins by the square root of the count. */
export function distributionBars(values: unknown): DistributionBar[] {
  const samples = Array.isArray(values) ? values.filter(isFiniteNumber) : [];
  const bins =
    samples.length === 0 ? 1 : Math.min(18, Math.max(6, Math.ceil(Math.sqrt(samples.length))));
  const counts = binCounts(samples, valueRange(samples), bins);
  const countRange = valueRange([0, ...counts]);
  const slot = SIM_PLOT.width / bins;
  return counts.map((count, bin) => {
    const h = SIM_PLOT.bottom - scaleLinear(count, countRange, [SIM_PLOT.bottom, SIM_PLOT.top]);
    return {
      x: SIM_PLOT.left + bin * slot + 2,
      y: SIM_PLOT.bottom - h,
      width: Math.max(3, slot - 4),
      height: Math.max(1, h),
      count,
    };
  });
}

/** A key figure as text: grouped digits, fewer fraction digits the larger it is. */
export function formatMetricValue(value: unknown, locale?: string): string {
  if (typeof value === "number") {
    if (!Number.isFinite(value)) return "n/a";
    const size = Math.abs(value);
    const digits = size >= 1000 ? 0 : size >= 10 ? 2 : 3;
    return value.toLocaleString(locale, { maximumFractionDigits: digits });
  }
  if (typeof value === "string") return value;
  if (value === undefined || value === null) return "n/a";
  return JSON.stringify(value) ?? String(value);
}

/** A text field of the simulation data when it is a non-empty string. */
export function dataText(data: unknown, key: string): string | undefined {
  const value = isRecord(data) ? data[key] : undefined;
  return typeof value === "string" && value !== "" ? value : undefined;
}
