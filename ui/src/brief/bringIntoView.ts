// Brings a field into view and keeps it there while the screen around it settles: panels
// above it that arrive late (the current-events cards) would otherwise push it out again.

/** How long late content may still move the field back into view. */
export const SETTLE_MS = 3000;

/** The nearest ancestor that can scroll the field (whether or not it overflows yet). */
function scrollerOf(field: HTMLElement): HTMLElement {
  for (let node = field.parentElement; node; node = node.parentElement) {
    const overflow = getComputedStyle(node).overflowY;
    if (overflow === "auto" || overflow === "scroll") return node;
  }
  return (document.scrollingElement as HTMLElement | null) ?? document.documentElement;
}

/**
 * Scrolls `field` to the middle of the view and focuses it. Until the screen settles, content
 * that arrives above it (the field moves within what scrolls) brings it back to the middle;
 * anyone else's scrolling (the field stays where it is in the content) ends that.
 */
export function bringIntoView(field: HTMLElement, settleMs = SETTLE_MS): void {
  field.scrollIntoView({ block: "center" });
  field.focus({ preventScroll: true });
  const scroller = scrollerOf(field);
  const place = () => {
    const top = scroller === document.scrollingElement ? 0 : scroller.getBoundingClientRect().top;
    return {
      inContent: field.getBoundingClientRect().top - top + scroller.scrollTop,
      scrolled: scroller.scrollTop,
    };
  };
  let last = place();
  const until = performance.now() + settleMs;
  const follow = () => {
    if (!field.isConnected) return;
    const now = place();
    if (Math.abs(now.inContent - last.inContent) >= 1) {
      field.scrollIntoView({ block: "center" });
      last = place();
    } else if (now.scrolled !== last.scrolled) {
      return;
    }
    if (performance.now() < until) requestAnimationFrame(follow);
  };
  requestAnimationFrame(follow);
}
