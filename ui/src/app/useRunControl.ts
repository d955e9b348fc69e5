import { useCallback, useEffect, useState } from "react";
import { frameAfter } from "../analysis/frame";
import { RunControl, initialRunView, type RunView } from "./runControl";
import type { Screen } from "./screens";

/**
 * While events stream, the scene is drawn again at most this often: ten redraws a second keep
 * the thinking texts live, and leave the main thread mostly free however fast events arrive.
 */
export const STREAM_REDRAW_MS = 100;

/** The run view as React state, with the controller that owns its generation and timers. */
export function useRunControl(showScreen: (screen: Screen) => void) {
  const [run, setRun] = useState<RunView>(initialRunView);
  const [control] = useState(
    () =>
      new RunControl({ updateRun: setRun, showScreen }, undefined, frameAfter(STREAM_REDRAW_MS)),
  );
  useEffect(() => () => control.dispose(), [control]);
  // Every change goes through the controller, which folds events onto its latest view.
  const updateRun = useCallback(
    (change: (view: RunView) => RunView) => control.updateRun(change),
    [control],
  );
  return { run, setRun: updateRun, control };
}
