// Waiting on real I/O while a test may have faked the timers.

import { vi } from "vitest";

const nextTurn = () => new Promise<void>((resolve) => setImmediate(resolve));

/** Polls between turns of the event loop, with a deadline on the (unfaked) performance clock. */
export async function waitUntil(
  condition: () => boolean,
  what = "condition",
  timeoutMs = 5000,
): Promise<void> {
  const deadline = performance.now() + timeoutMs;
  while (!condition()) {
    if (performance.now() > deadline) throw new Error(`timed out waiting for ${what}`);
    await nextTurn();
  }
}

/** Lets loopback requests and their answers run to completion (it is a few loop turns). */
export async function settleIo(turns = 25): Promise<void> {
  for (let turn = 0; turn < turns; turn += 1) await nextTurn();
}

/**
 * Moves the faked clock forward in steps, letting real I/O settle after each, so
 * that timers armed in reaction to an answer start at the step the answer came in.
 */
export async function advanceClockWithIo(totalMs: number, stepMs = 50): Promise<void> {
  await settleIo();
  for (let elapsed = 0; elapsed < totalMs; elapsed += stepMs) {
    await vi.advanceTimersByTimeAsync(Math.min(stepMs, totalMs - elapsed));
    await settleIo();
  }
}
