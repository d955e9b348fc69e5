import { useEffect, useState } from "react";
import { RunControl, initialRunView, type RunView } from "./runControl";
import type { Screen } from "./screens";

/** The run view as React state, with the controller that owns its generation and timers. */
export function useRunControl(showScreen: (screen: Screen) => void) {
  const [run, setRun] = useState<RunView>(initialRunView);
  const [control] = useState(() => new RunControl({ updateRun: setRun, showScreen }));
  useEffect(() => () => control.dispose(), [control]);
  return { run, setRun, control };
}
