import { useCallback, useEffect, useState } from "react";
import { flushSync } from "react-dom";
import { pacedRedraws, type RedrawPacing } from "../analysis/frame";
import { RunControl, initialRunView, type RunView } from "./runControl";
import type { Screen } from "./screens";

/**
 * While events stream, the scene is drawn again at most ten times a second, which keeps the
 * thinking texts live; when a redraw costs more than 3.5 ms, the redraws are spaced so that they
 * take at most 3.5 % of the main thread (yet come at least every 0.7 s), leaving it free for
 * reading the stream and for the user however fast events arrive.
 */
export const STREAM_REDRAW_PACING: RedrawPacing = { minMs: 100, maxMs: 700, share: 0.035 };

/** The run view as React state, with the controller that owns its generation and timers. */
export function useRunControl(showScreen: (screen: Screen) => void) {
  const [run, setRun] = useState<RunView>(initialRunView);
  const [control] = useState(
    () =>
      new RunControl(
        { updateRun: setRun, showScreen },
        undefined,
        pacedRedraws(STREAM_REDRAW_PACING, flushSync),
      ),
  );
  useEffect(() => () => control.dispose(), [control]);
  // Every change goes through the controller, which folds events onto its latest view.
  const updateRun = useCallback(
    (change: (view: RunView) => RunView) => control.updateRun(change),
    [control],
  );
  return { run, setRun: updateRun, control };
}
