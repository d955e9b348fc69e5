// The incremental fold against a one-pass build over the same events: random event sequences,
// snapshots taken at random points, thinking-delta rules and seeded names.
import fc from "fast-check";
import { describe, expect, test } from "vitest";
import { appendToLog, emptyLog, logOf, type EventLog } from "../eventLog";
import type { RunEvent } from "../runState";
import { unitKey, type TheoryUnit } from "./theoryUnits";
import {
  UnitFold,
  buildTheoryUnits,
  foldTheoryLog,
  withThinking,
  type DeltaRule,
} from "./unitFold";

const key = fc.record(
  {
    unit_id: fc.constantFrom("u1", "u2", " ", ""),
    agent_id: fc.constantFrom("a1", ""),
    agent_name: fc.constantFrom("Porter", "u1", ""),
    unit_name: fc.constantFrom("Five Forces", "SWOT", ""),
  },
  { requiredKeys: [] },
);

const event: fc.Arbitrary<RunEvent> = fc.oneof(
  fc.constant<RunEvent>({ type: "initial_solutions_start" }),
  fc.constant<RunEvent>({ type: "round_start" }),
  key.map((fields) => ({ type: "theory_unit_started", ...fields })),
  fc
    .tuple(key, fc.option(fc.constantFrom("f1", "f2")), fc.option(fc.constantFrom(["kb1"], [" "])))
    .map(([fields, framework, bases]) => ({
      type: "theory_unit_started",
      ...fields,
      ...(framework ? { frameworks: [{ id: framework, name: `Framework ${framework}` }] } : {}),
      ...(bases ? { knowledge_base_ids: bases } : {}),
    })),
  fc
    .tuple(key, fc.constantFrom("c1", "c2", "c3", ""), fc.constantFrom("report", "simulation_x"))
    .map(([fields, chunk, documentType]) => ({
      type: "theory_unit_data_reference",
      ...fields,
      chunk_id: chunk,
      document_id: `d-${chunk}`,
      document_name: `Doc ${chunk}`,
      document_type: documentType,
      knowledge_base_id: "kb2",
    })),
  fc
    .tuple(key, fc.constantFrom("Entry ", "barriers.\n\n", "  ", ""))
    .map(([fields, delta]) => ({ type: "theory_unit_thinking_delta", ...fields, delta })),
  fc.tuple(key, fc.constantFrom("s1", "s2")).map(([fields, simulation]) => ({
    type: "theory_unit_simulation",
    ...fields,
    simulation_id: simulation,
    outputs: { revenue: 1 },
  })),
  key.map((fields) => ({ type: "theory_unit_complete", ...fields })),
  key.map((fields) => ({ type: "solution_generated", ...fields })),
);

const events = fc.array(event, { maxLength: 60 });
const seeds = fc.array(fc.constantFrom("Porter", "u1", "SWOT"), { maxLength: 3 });
const rule = fc.constantFrom<DeltaRule>("all", "first", "none");

/** The events a rule lets through, filtered the plain way. */
function filtered(list: readonly RunEvent[], deltas: DeltaRule): RunEvent[] {
  const seen = new Set<string>();
  return list.filter((item) => {
    if (item.type !== "theory_unit_thinking_delta" || deltas === "all") return true;
    if (deltas === "none" || seen.has(unitKey(item))) return false;
    seen.add(unitKey(item));
    return true;
  });
}

describe("UnitFold", () => {
  test("every snapshot equals the one-pass build, stays as it was, and keeps untouched units", () => {
    fc.assert(
      fc.property(events, seeds, fc.array(fc.nat(60)), (list, names, cuts) => {
        const fold = new UnitFold("all", names);
        const taken: { units: readonly TheoryUnit[]; copy: TheoryUnit[]; at: number }[] = [];
        const points = new Set([...cuts.filter((cut) => cut <= list.length), list.length]);
        for (let index = 0; index <= list.length; index += 1) {
          if (points.has(index)) {
            const units = fold.current();
            expect(units).toEqual(buildTheoryUnits(list.slice(0, index), names));
            const before = taken.at(-1);
            if (before) {
              const between = list.slice(before.at, index);
              const touched = new Set(between.map(unitKey));
              const restarted = between.some((item) => item.type === "initial_solutions_start");
              for (const unit of units) {
                const earlier = before.units.find((candidate) => candidate.id === unit.id);
                if (earlier && !touched.has(unit.id) && !restarted) expect(unit).toBe(earlier);
              }
            }
            taken.push({ units, copy: structuredClone([...units]), at: index });
          }
          if (index < list.length) fold.apply(list[index]);
        }
        for (const snapshot of taken) expect(snapshot.units).toEqual(snapshot.copy);
      }),
      { numRuns: 300 },
    );
  });

  test("a growing log folds like a rebuild of its filtered events, also when seeds change", () => {
    fc.assert(
      fc.property(
        events,
        fc.array(seeds, { minLength: 1, maxLength: 4 }),
        rule,
        (list, seedSteps, deltas) => {
          let log: EventLog<RunEvent> = emptyLog();
          list.forEach((item, index) => {
            log = appendToLog(log, item);
            const names = seedSteps[Math.floor((index * seedSteps.length) / list.length)];
            const fold = foldTheoryLog(log, names, deltas);
            const shown = filtered(list.slice(0, index + 1), deltas);
            expect(fold.current()).toEqual(buildTheoryUnits(shown, names));
            expect(fold.events()).toEqual(shown);
            expect(fold.startedCount).toBe(
              shown.filter((item) => item.type === "theory_unit_started").length,
            );
            for (const unit of fold.current()) {
              const latest = shown.findLast(
                (item) =>
                  item.type === "theory_unit_simulation" &&
                  [item.unit_id, item.agent_id].some((id) => typeof id === "string" && id.trim()) &&
                  unitKey(item) === unit.id,
              );
              expect(fold.latestSimulation(unit.id)).toBe(latest ?? null);
            }
          });
        },
      ),
      { numRuns: 200 },
    );
  });

  test("an older, shorter snapshot of the log folds again from its own events", () => {
    const first = logOf<RunEvent>([{ type: "theory_unit_started", unit_id: "u1" }]);
    const longer = appendToLog(first, { type: "theory_unit_started", unit_id: "u2" });
    expect(
      foldTheoryLog(longer, [], "none")
        .current()
        .map((unit) => unit.id),
    ).toEqual(["u1", "u2"]);
    expect(
      foldTheoryLog(first, [], "none")
        .current()
        .map((unit) => unit.id),
    ).toEqual(["u1"]);
  });
});

describe("withThinking", () => {
  const [idle, produced] = buildTheoryUnits(
    [{ type: "theory_unit_complete", unit_id: "p" }],
    ["i"],
  );

  test("lays texts over by key; an idle unit starts thinking, others keep their status", () => {
    const shown = withThinking(
      [idle, produced],
      new Map([
        ["i", "one"],
        ["p", "two"],
      ]),
    );
    expect(shown.map((unit) => [unit.thinking, unit.status])).toEqual([
      ["one", "thinking"],
      ["two", "produced"],
    ]);
    expect(idle.thinking).toBe("");
  });

  test("the same unit and text give the same object; a new text a new one", () => {
    const once = withThinking([idle, produced], new Map([["i", "one"]]));
    const again = withThinking([idle, produced], new Map([["i", "one"]]));
    const grown = withThinking([idle, produced], new Map([["i", "one two"]]));
    expect(again[0]).toBe(once[0]);
    expect(again[1]).toBe(produced);
    expect(grown[0]).not.toBe(once[0]);
  });
});
