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

/** The first animation frame at least `delayMs` from now. */
export function frameAfter(delayMs: number): FrameScheduler {
  return (run) => {
    let frame: { cancel: () => void } | null = null;
    const timer = setTimeout(() => {
      frame = nextFrame(run);
    }, delayMs);
    return {
      cancel: () => {
        clearTimeout(timer);
        frame?.cancel();
      },
    };
  };
}
