/**
 * An append-only list whose snapshots share one array. Appending to the newest
 * snapshot pushes onto the shared array and returns a new snapshot one longer, so
 * a run of thousands of events costs one push per event instead of a copy of the
 * whole history. Appending to an older snapshot (a state replayed by React's
 * strict mode, for one) copies its prefix first, so every snapshot stays exact.
 */
export interface EventLog<T> {
  readonly shared: readonly T[];
  readonly length: number;
}

const EMPTY: EventLog<never> = { shared: [], length: 0 };

export function emptyLog<T>(): EventLog<T> {
  return EMPTY;
}

export function logOf<T>(items: readonly T[]): EventLog<T> {
  return { shared: items.slice(), length: items.length };
}

export function appendToLog<T>(log: EventLog<T>, item: T): EventLog<T> {
  const shared = (
    log.length === log.shared.length && log !== EMPTY ? log.shared : log.shared.slice(0, log.length)
  ) as T[];
  shared.push(item);
  return { shared, length: log.length + 1 };
}

/** The snapshot's items; no copy while it is the newest snapshot. */
export function logItems<T>(log: EventLog<T>): readonly T[] {
  return log.length === log.shared.length ? log.shared : log.shared.slice(0, log.length);
}
