/**
 * The theory units folded one event at a time. A growing event log costs one step per new
 * event instead of a rebuild over every event per render, and a snapshot copies only the units
 * that changed since the last one: the others keep their identity, so their tiles are not drawn
 * again.
 */

import { appendToLog, emptyLog, logItems, type EventLog } from "../eventLog";
import { textOf } from "../eventFields";
import type { RunEvent } from "../runState";
import {
  UNIT_EVENT_TYPES,
  applyUnitEvent,
  newUnit,
  unitDisplayName,
  unitKey,
  type TheoryUnit,
} from "./theoryUnits";

/** Which thinking deltas a fold takes in: all, only each unit's first (it can create the unit), or none. */
export type DeltaRule = "all" | "first" | "none";

export class UnitFold {
  private readonly units = new Map<string, TheoryUnit>();
  private readonly cited = new Map<string, Set<string>>();
  /** Units created or copied since the last snapshot: the fold's own to change in place. */
  private readonly own = new Set<string>();
  private snapshot: readonly TheoryUnit[] = [];
  private changed = false;
  private readonly deltaKeys = new Set<string>();
  private readonly simulations = new Map<string, RunEvent>();
  private taken: EventLog<RunEvent> = emptyLog();
  /** "theory_unit_started" events taken in, across any restart of the field. */
  startedCount = 0;
  /** Whether an "initial_solutions_start" dropped the seeded names. */
  cleared = false;

  /** Seeds one unit per name (keyed by the name) ahead of the units the events create. */
  constructor(
    private readonly deltas: DeltaRule,
    seeds: readonly string[] = [],
  ) {
    for (const name of seeds) this.unit(name, name);
  }

  apply(event: RunEvent): void {
    if (event.type === "theory_unit_thinking_delta" && this.deltas !== "all") {
      if (this.deltas === "none") return;
      const key = unitKey(event);
      if (this.deltaKeys.has(key)) return;
      this.deltaKeys.add(key);
    }
    this.taken = appendToLog(this.taken, event);
    if (event.type === "initial_solutions_start") {
      this.units.clear();
      this.cited.clear();
      this.own.clear();
      this.changed = true;
      this.cleared = true;
      return;
    }
    if (!UNIT_EVENT_TYPES.has(event.type)) return;
    if (event.type === "theory_unit_started") this.startedCount += 1;
    const key = unitKey(event);
    applyUnitEvent(this.unit(key, unitDisplayName(event)), event, this.cited.get(key)!);
    // A tile's card draws the unit's latest simulation named by unit or agent id.
    if (
      event.type === "theory_unit_simulation" &&
      (textOf(event.unit_id) || textOf(event.agent_id))
    ) {
      this.simulations.set(key, event);
    }
  }

  /** The units in first-creation order; the same list while nothing changed. */
  current(): readonly TheoryUnit[] {
    if (this.changed) {
      this.snapshot = [...this.units.values()];
      this.own.clear();
      this.changed = false;
    }
    return this.snapshot;
  }

  /** The events taken in, in order (thinking deltas left out by the rule). */
  events(): readonly RunEvent[] {
    return logItems(this.taken);
  }

  latestSimulation(key: string): RunEvent | null {
    return this.simulations.get(key) ?? null;
  }

  /** The unit to change for `key`: created, or copied once after a snapshot handed it out. */
  private unit(key: string, name: string): TheoryUnit {
    let unit = this.units.get(key);
    if (!unit || !this.own.has(key)) {
      unit = unit ? { ...unit, dataReferences: unit.dataReferences.slice() } : newUnit(key, name);
      if (!this.cited.has(key)) this.cited.set(key, new Set());
      this.units.set(key, unit);
      this.own.add(key);
      this.changed = true;
    }
    if (unit.name === unit.id && name !== key) unit.name = name;
    return unit;
  }
}

/**
 * The theory units built in one pass. Seeds from `unitNames` come first; an
 * "initial_solutions_start" drops everything before it. Thinking texts (by key) are laid
 * over the units the events created.
 */
export function buildTheoryUnits(
  events: readonly RunEvent[],
  unitNames: readonly string[],
  thinkingByKey?: ReadonlyMap<string, string>,
): TheoryUnit[] {
  const fold = new UnitFold("all", unitNames);
  for (const event of events) fold.apply(event);
  return withThinking(fold.current(), thinkingByKey ?? new Map());
}

const withText = new WeakMap<TheoryUnit, TheoryUnit>();

/** The units with thinking texts (by key) laid over; a unit whose text did not change is the same object. */
export function withThinking(
  units: readonly TheoryUnit[],
  texts: ReadonlyMap<string, string>,
): TheoryUnit[] {
  return units.map((unit) => {
    const text = texts.get(unit.id);
    if (text === undefined) return unit;
    const earlier = withText.get(unit);
    if (earlier?.thinking === text) return earlier;
    const shown: TheoryUnit = {
      ...unit,
      thinking: text,
      status: unit.status === "idle" ? "thinking" : unit.status,
    };
    withText.set(unit, shown);
    return shown;
  });
}

interface Folding {
  fold: UnitFold;
  seeds: readonly string[];
  seen: number;
}

const foldings = new WeakMap<readonly RunEvent[], Map<DeltaRule, Folding>>();

/**
 * The fold of a run's theory event log, kept per log and rule and brought up to date with the
 * events added since the last call. A shorter snapshot of the log, or new seeds while the seeds
 * still count, folds again from the start.
 */
export function foldTheoryLog(
  log: EventLog<RunEvent>,
  unitNames: readonly string[],
  deltas: DeltaRule,
): UnitFold {
  let byRule = foldings.get(log.shared);
  if (!byRule) {
    byRule = new Map();
    foldings.set(log.shared, byRule);
  }
  let folding = byRule.get(deltas);
  if (
    !folding ||
    folding.seen > log.length ||
    (folding.seeds !== unitNames && !folding.fold.cleared)
  ) {
    folding = { fold: new UnitFold(deltas, unitNames), seeds: unitNames, seen: 0 };
    byRule.set(deltas, folding);
  }
  for (let index = folding.seen; index < log.length; index += 1) {
    folding.fold.apply(log.shared[index]);
  }
  folding.seen = log.length;
  return folding.fold;
}
