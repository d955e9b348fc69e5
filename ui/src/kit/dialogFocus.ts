// Keyboard focus of a modal dialog: it takes the focus when it opens, and Tab and Shift+Tab
// go round its own controls instead of leaving for the screen under it.
import { useEffect, type KeyboardEvent, type RefObject } from "react";

const FOCUSABLE =
  'a[href], button:not([disabled]), input:not([disabled]), select:not([disabled]), textarea:not([disabled]), summary, [tabindex]:not([tabindex="-1"])';

/** The controls of `root` that Tab stops at, in document order. */
function tabStops(root: HTMLElement): HTMLElement[] {
  return [...root.querySelectorAll<HTMLElement>(FOCUSABLE)].filter(
    (element) => !element.closest("[inert]") && element.getClientRects().length > 0,
  );
}

/** Focuses the dialog once it is shown; returns the key handler that keeps Tab inside it. */
export function useDialogFocus(dialog: RefObject<HTMLElement | null>) {
  useEffect(() => dialog.current?.focus(), [dialog]);
  return (event: KeyboardEvent<HTMLElement>) => {
    const root = dialog.current;
    if (event.key !== "Tab" || !root) return;
    const stops = tabStops(root);
    if (stops.length === 0) return event.preventDefault();
    const first = stops[0];
    const last = stops[stops.length - 1];
    const active = document.activeElement;
    if (event.shiftKey && (active === first || active === root)) {
      event.preventDefault();
      last.focus();
    } else if (!event.shiftKey && active === last) {
      event.preventDefault();
      first.focus();
    }
  };
}
