// Waiting on real I/O while a test may have faked the timers.

import { vi } from "vitest";
import { trafficSettled } from "./loopbackTraffic";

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

/**
 * Waits until the HTTP traffic under way has played out: every request the client
 * sent was answered and read (or failed), except those a test server holds on
 * purpose. Then one more turn lets the code that reads the answers finish.
 */
export async function settleIo(timeoutMs = 5000): Promise<void> {
  // A request being started reaches the client's dispatcher within a turn.
  await nextTurn();
  await waitUntil(trafficSettled, "the HTTP traffic under way to play out", timeoutMs);
  await nextTurn();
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
