/** A cancellable call at the next animation frame, or after 16 ms where there are no animation frames. */
export type FrameScheduler = (run: () => void) => { cancel: () => void };

export const nextFrame: FrameScheduler = (run) => {
  if (typeof requestAnimationFrame === "function") {
    const id = requestAnimationFrame(run);
    return { cancel: () => cancelAnimationFrame(id) };
  }
  const id = setTimeout(run, 16);
  return { cancel: () => clearTimeout(id) };
};

/** How a paced redraw spaces itself: see `pacedFrames`. */
export interface RedrawPacing {
  /** The shortest wait between redraws, when they cost little. */
  readonly minMs: number;
  /** The longest wait, however much a redraw costs. */
  readonly maxMs: number;
  /** The share of the main thread's time the redraws may take. */
  readonly share: number;
}

/**
 * The wait before the next redraw, after redraws that cost `costMs` each: long enough that they
 * take at most the pacing's share of the time, within its bounds.
 */
export function redrawDelay(costMs: number, pacing: RedrawPacing): number {
  const delay = Math.max(0, costMs) / pacing.share;
  return Math.min(pacing.maxMs, Math.max(pacing.minMs, Number.isFinite(delay) ? delay : 0));
}

/** A cheaper redraw's weight in the running estimate of what the next one will cost. */
const COST_WEIGHT = 0.3;

/**
 * A scheduler of redraws that keep to a share of the main thread. Each call waits `redrawDelay`
 * of the estimated cost, then runs inside `draw` (which should draw synchronously). The cost is
 * the time `draw` took plus the next animation frame's own work (its layout and paint), measured
 * up to the first task after that frame; the wait between the two is not counted.
 */
export function pacedRedraws(
  pacing: RedrawPacing,
  draw: (run: () => void) => void = (run) => run(),
  now: () => number = () => performance.now(),
): FrameScheduler {
  let estimate = 0;
  const measure = (drawMs: number) => {
    nextFrame(() => {
      const frameStarted = now();
      setTimeout(() => {
        const cost = drawMs + now() - frameStarted;
        // A dearer redraw counts at once, a cheaper one little by little: the next redraw after
        // a costly one (two dozen new tiles, a phase's new panel) waits for its share at once.
        estimate = cost > estimate ? cost : estimate + COST_WEIGHT * (cost - estimate);
      }, 0);
    });
  };
  return (run) => {
    const timer = setTimeout(
      () => {
        const started = now();
        draw(run);
        measure(now() - started);
      },
      redrawDelay(estimate, pacing),
    );
    return { cancel: () => clearTimeout(timer) };
  };
}
