/** Where the connectivity lines run: one curve from every theory unit into the compression core. */

export interface Point {
  x: number;
  y: number;
}

export interface ConnectivityLine {
  unitId: string;
  source: Point;
  target: Point;
  path: string;
}

export interface LineGeometry {
  width: number;
  height: number;
  target: Point;
  lines: ConnectivityLine[];
}

/** Two decimals, no trailing zeros: 50, 18.5, 33.33. */
export function formatCoordinate(value: number): string {
  return String(Math.round(value * 100) / 100);
}

/** A cubic curve leaving the source level and arriving level at the target. */
export function linePath(source: Point, target: Point): string {
  const c1 = source.x + 0.42 * (target.x - source.x);
  const c2 = source.x + 0.78 * (target.x - source.x);
  return ["M", source.x, source.y, "C", c1, source.y, c2, target.y, target.x, target.y]
    .map((part) => (typeof part === "number" ? formatCoordinate(part) : part))
    .join(" ");
}

function line(unitId: string, source: Point, target: Point): ConnectivityLine {
  return { unitId, source, target, path: linePath(source, target) };
}

/** Before anything is measured: a 100 × 100 box, sources spread from y 18 to 82. */
export function fallbackGeometry(unitIds: readonly string[]): LineGeometry {
  const target = { x: 68, y: 50 };
  const count = Math.max(unitIds.length, 1);
  return {
    width: 100,
    height: 100,
    target,
    lines: unitIds.map((id, index) =>
      line(
        id,
        count === 1 ? { x: 19, y: 50 } : { x: 19, y: 18 + (index * 64) / (count - 1) },
        target,
      ),
    ),
  };
}

export interface Box {
  left: number;
  top: number;
  right: number;
  width: number;
  height: number;
}

const clamp = (value: number, low: number, high: number) => Math.min(Math.max(value, low), high);

/**
 * The geometry of the laid-out panel: the line layer's box and each unit's source button.
 * None when the layer has no size or a unit's button is missing.
 */
export function measuredGeometry(
  layer: Box,
  sources: readonly { unitId: string; box: Box | null }[],
): LineGeometry | null {
  const { width, height } = layer;
  if (!(width > 0 && height > 0)) return null;
  const target = { x: 0.68 * width, y: 0.5 * height };
  const lines: ConnectivityLine[] = [];
  for (const { unitId, box } of sources) {
    if (!box) return null;
    const source = {
      x: clamp(box.right - layer.left, 0, width),
      y: clamp(box.top - layer.top + box.height / 2, 0, height),
    };
    lines.push(line(unitId, source, target));
  }
  return { width, height, target, lines };
}

const moved = (a: number, b: number) => Math.abs(a - b) > 0.5;
const pointMoved = (a: Point, b: Point) => moved(a.x, b.x) || moved(a.y, b.y);

/** Whether a new measurement differs enough from the stored one to redraw. */
export function geometryMoved(stored: LineGeometry | null, next: LineGeometry): boolean {
  if (!stored) return true;
  if (stored.width !== next.width || stored.height !== next.height) return true;
  if (pointMoved(stored.target, next.target) || stored.lines.length !== next.lines.length) {
    return true;
  }
  return next.lines.some((candidate, index) => {
    const old = stored.lines[index];
    return (
      old.unitId !== candidate.unitId ||
      pointMoved(old.source, candidate.source) ||
      pointMoved(old.target, candidate.target)
    );
  });
}

/** The core's position in percent of the box, for the style values. */
export function corePosition(geometry: LineGeometry): Point {
  if (!(geometry.width > 0 && geometry.height > 0)) return { x: 50, y: 50 };
  return {
    x: clamp((geometry.target.x / geometry.width) * 100, 0, 100),
    y: clamp((geometry.target.y / geometry.height) * 100, 0, 100),
  };
}

/** "Round R — …": the round shown, with 0 or missing shown as 1. */
export function connectivityStatus(round: number, aggregatedCount: number, synthesisCount: number) {
  const shown = round === 0 ? 1 : round;
  if (synthesisCount > 0) return `Round ${shown} — Connectivity synthesis ready.`;
  if (aggregatedCount > 0)
    return `Round ${shown} — Combining ${aggregatedCount} distinct conclusions.`;
  return `Round ${shown} pending — Awaiting theory conclusions.`;
}
