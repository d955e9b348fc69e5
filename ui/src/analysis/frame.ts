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
