import { useSyncExternalStore } from "react";
import { countErrorEntries, subscribeErrorLog } from "./errorLog";

/** The number of logged errors that deserve attention, re-read on every change of the log. */
export function useErrorCount(): number {
  return useSyncExternalStore(subscribeErrorLog, countErrorEntries);
}
