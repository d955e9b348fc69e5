/**
 * The theory events that shape the units, kept apart from the thinking deltas as the log
 * grows: each call scans only the events added since the last one, so a run of tens of
 * thousands of deltas costs the views nothing per render. The first delta of a unit is
 * kept too (a delta can create a unit, which the connectivity map draws).
 */

import { appendToLog, emptyLog, logItems, type EventLog } from "../eventLog";
import type { RunEvent } from "../runState";
import { unitKey } from "./theoryUnits";

interface Progress {
  seen: number;
  first: RunEvent | undefined;
  kept: EventLog<RunEvent>;
  keysWithDelta: Set<string>;
}

const progressByLog = new WeakMap<readonly RunEvent[], Progress>();

export function unitShapingEvents(log: EventLog<RunEvent>): EventLog<RunEvent> {
  const items = log.shared;
  let progress = progressByLog.get(items);
  if (!progress || progress.seen > log.length) {
    progress = { seen: 0, first: items[0], kept: emptyLog(), keysWithDelta: new Set() };
    progressByLog.set(items, progress);
  }
  for (let index = progress.seen; index < log.length; index += 1) {
    const event = items[index];
    if (event.type === "theory_unit_thinking_delta") {
      const key = unitKey(event);
      if (progress.keysWithDelta.has(key)) continue;
      progress.keysWithDelta.add(key);
    }
    progress.kept = appendToLog(progress.kept, event);
  }
  progress.seen = log.length;
  return progress.kept;
}

/** The shaping events without any delta: what the theory tiles are built from. */
export function withoutDeltas(events: EventLog<RunEvent>): RunEvent[] {
  return logItems(events).filter((event) => event.type !== "theory_unit_thinking_delta");
}
