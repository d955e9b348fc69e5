import { useCallback, useEffect, useState } from "react";
import { nextFrame } from "../analysis/frame";
import { RunControl, initialRunView, type RunView } from "./runControl";
import type { Screen } from "./screens";

/** The run view as React state, with the controller that owns its generation and timers. */
export function useRunControl(showScreen: (screen: Screen) => void) {
  const [run, setRun] = useState<RunView>(initialRunView);
  const [control] = useState(
    () => new RunControl({ updateRun: setRun, showScreen }, undefined, nextFrame),
  );
  useEffect(() => () => control.dispose(), [control]);
  // Every change goes through the controller, which folds events onto its latest view.
  const updateRun = useCallback(
    (change: (view: RunView) => RunView) => control.updateRun(change),
    [control],
  );
  return { run, setRun: updateRun, control };
}
