import { afterEach, beforeEach, describe, expect, test, vi } from "vitest";
import { pacedRedraws, redrawDelay, type RedrawPacing } from "./frame";

const PACING: RedrawPacing = { minMs: 100, maxMs: 500, share: 0.05 };

describe("redrawDelay", () => {
  test.each([
    ["a free redraw waits the least", 0, 100],
    ["a cheap one too", 4, 100],
    ["a dear one waits for its share", 10, 200],
    ["a very dear one waits the most", 80, 500],
    ["a negative measure counts as free", -5, 100],
    ["a measure that is not a number counts as free", Number.NaN, 100],
  ])("%s", (_name, cost, delay) => {
    expect(redrawDelay(cost, PACING)).toBe(delay);
  });
});

describe("pacedRedraws", () => {
  beforeEach(() => {
    vi.useFakeTimers({
      toFake: ["setTimeout", "clearTimeout", "requestAnimationFrame", "Date"],
    });
  });
  afterEach(() => {
    vi.useRealTimers();
  });
  const now = () => Date.now();
  const spend = (ms: number) => vi.setSystemTime(Date.now() + ms);

  /** Runs one redraw that costs `drawMs` to draw and `frameMs` to lay out and paint. */
  function redraw(
    schedule: ReturnType<typeof pacedRedraws>,
    drawMs: number,
    frameMs: number,
  ): { waitedMs: number } {
    const asked = now();
    let ran = -1;
    schedule(() => {
      ran = now();
      spend(drawMs);
    });
    while (ran < 0) vi.advanceTimersByTime(1);
    // The frame after the redraw: its own work, then the first task after it.
    vi.advanceTimersToNextFrame();
    spend(frameMs);
    vi.advanceTimersByTime(0);
    return { waitedMs: ran - asked };
  }

  test("redraws come every 100 ms while cheap and spread out as they cost more", () => {
    const schedule = pacedRedraws(PACING, undefined, now);
    expect(redraw(schedule, 2, 2).waitedMs).toBe(100);
    expect(redraw(schedule, 2, 2).waitedMs).toBe(100);
    // Redraws of 20 ms (10 drawing, 10 laying out) want 400 ms apart; the estimate gets there.
    const waits = Array.from({ length: 12 }, () => redraw(schedule, 10, 10).waitedMs);
    expect(waits[0]).toBe(100);
    expect(waits.at(-1)).toBeGreaterThan(380);
    expect(waits.at(-1)).toBeLessThan(440);
    for (let index = 1; index < waits.length; index += 1) {
      expect(waits[index]).toBeGreaterThanOrEqual(waits[index - 1]);
    }
    // Cheap again: back to 100 ms.
    const later = Array.from({ length: 20 }, () => redraw(schedule, 1, 1).waitedMs);
    expect(later.at(-1)).toBe(100);
  });

  test("the redraw runs inside the given draw, and a cancelled one never runs", () => {
    const drawn: string[] = [];
    const schedule = pacedRedraws(
      PACING,
      (run) => {
        drawn.push("draw");
        run();
      },
      now,
    );
    const cancelled = schedule(() => drawn.push("cancelled"));
    cancelled.cancel();
    schedule(() => drawn.push("ran"));
    vi.advanceTimersByTime(100);
    expect(drawn).toEqual(["draw", "ran"]);
  });
});
