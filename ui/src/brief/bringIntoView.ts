// Brings a field into view and keeps it there while the screen around it settles: panels
// above it that arrive late (the current-events cards) would otherwise push it out again.

/** How long late content may still move the field back into view. */
export const SETTLE_MS = 3000;

const USER_SCROLL_EVENTS = ["wheel", "touchmove", "keydown", "mousedown"] as const;

/** Scrolls `field` to the middle of the view and focuses it; returns a stop function. */
export function bringIntoView(field: HTMLElement, settleMs = SETTLE_MS): () => void {
  field.scrollIntoView({ block: "center" });
  field.focus({ preventScroll: true });
  let top = field.getBoundingClientRect().top;
  const until = performance.now() + settleMs;
  let frame = 0;
  const stop = () => {
    cancelAnimationFrame(frame);
    for (const type of USER_SCROLL_EVENTS) window.removeEventListener(type, stop, true);
  };
  const follow = () => {
    const now = field.getBoundingClientRect().top;
    // Moved by something else than the reader (who stops this by scrolling or typing).
    if (now !== top && field.isConnected) {
      field.scrollIntoView({ block: "center" });
      top = field.getBoundingClientRect().top;
    }
    if (performance.now() < until) frame = requestAnimationFrame(follow);
    else stop();
  };
  frame = requestAnimationFrame(follow);
  for (const type of USER_SCROLL_EVENTS) window.addEventListener(type, stop, true);
  return stop;
}
