// Escape closes one layer of dialogs at a time: the topmost open one. Each open dialog
// registers here instead of listening on the window itself, so a panel over a dialog
// takes the key and the dialog under it stays as it is.
import { useEffect, useRef } from "react";

/** How high a dialog sits over the screens: a higher layer is drawn over a lower one. */
export const LAYER_LEVEL = {
  /** Dialogs of a screen (the result dialog). */
  screenDialog: 1,
  /** The error log panel, drawn over every screen and its dialogs. */
  errorLog: 2,
} as const;

interface Layer {
  readonly level: number;
  /** Opening order: among layers of one level the latest is on top. */
  readonly order: number;
  readonly close: () => void;
}

const layers = new Set<Layer>();
let opened = 0;

/** The layer Escape closes now, or none. */
function topmost(): Layer | undefined {
  let top: Layer | undefined;
  for (const layer of layers) {
    if (!top || layer.level > top.level || (layer.level === top.level && layer.order > top.order))
      top = layer;
  }
  return top;
}

function onKeyDown(event: KeyboardEvent) {
  // Escape while an input method composes cancels the composition, not a dialog.
  if (event.key !== "Escape" || event.isComposing || event.defaultPrevented) return;
  const top = topmost();
  if (!top) return;
  event.preventDefault();
  event.stopPropagation();
  top.close();
}

/** Registers an open layer; the returned function removes it. */
export function openEscapeLayer(level: number, close: () => void): () => void {
  const layer: Layer = { level, order: ++opened, close };
  if (layers.size === 0) window.addEventListener("keydown", onKeyDown);
  layers.add(layer);
  return () => {
    layers.delete(layer);
    if (layers.size === 0) window.removeEventListener("keydown", onKeyDown);
  };
}

/** Keeps a mounted dialog registered as an Escape layer; `onClose` may change between renders. */
export function useEscapeLayer(level: number, onClose: () => void): void {
  const onCloseRef = useRef(onClose);
  useEffect(() => {
    onCloseRef.current = onClose;
  }, [onClose]);
  useEffect(() => openEscapeLayer(level, () => onCloseRef.current()), [level]);
}
