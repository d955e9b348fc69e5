import { afterEach, describe, expect, test, vi } from "vitest";
import type { RunEvent } from "../runState";
import { pickTheoryEmphasis } from "./emphasis";
import { ThinkingDeltaBuffer } from "./thinkingBuffer";
import { thinkingTail } from "./ThinkingStream";
import { unitDisplayName, unitKey, type TheoryUnit } from "./theoryUnits";
import { buildTheoryUnits } from "./unitFold";

describe("unit identity", () => {
  test.each<[RunEvent, string, string]>([
    [{ type: "x", unit_id: "u1", agent_id: "a", agent_name: "A", unit_name: "N" }, "u1", "N"],
    [{ type: "x", unit_id: " ", agent_id: "a", agent_name: "A" }, "a", "A"],
    [{ type: "x", agent_name: "A" }, "A", "A"],
    [{ type: "x", unit_id: 7 }, "unit", "unit"],
  ])("%j has key %s and name %s", (event, key, name) => {
    expect(unitKey(event)).toBe(key);
    expect(unitDisplayName(event)).toBe(name);
  });
});

const started = (id: string, extra: Record<string, unknown> = {}): RunEvent => ({
  type: "theory_unit_started",
  unit_id: id,
  ...extra,
});
const reference = (id: string, chunk: string, extra: Record<string, unknown> = {}): RunEvent => ({
  type: "theory_unit_data_reference",
  unit_id: id,
  chunk_id: chunk,
  ...extra,
});

describe("buildTheoryUnits", () => {
  test("a list that starts with initial_solutions_start drops the seeded names", () => {
    const units = buildTheoryUnits(
      [{ type: "initial_solutions_start" }, started("u1", { unit_name: "Porter" })],
      ["Old name"],
    );
    expect(units.map((unit) => unit.name)).toEqual(["Porter"]);
  });

  test("a seed named by its key takes the event's name; a unit already named keeps it", () => {
    const units = buildTheoryUnits(
      [
        started("Porter", { unit_name: "Porter Five Forces" }),
        started("u2", { unit_name: "SWOT" }),
        reference("u2", "c1", { unit_name: "Renamed" }),
      ],
      ["Porter"],
    );
    expect(units.map((unit) => unit.name)).toEqual(["Porter Five Forces", "SWOT"]);
  });

  test("frameworks: valid members, fallbacks, and the single framework fields", () => {
    const [a, b, c] = buildTheoryUnits(
      [
        started("a", {
          frameworks: [
            { id: "f1", name: "Five Forces" },
            { id: "f2" },
            {},
            "x",
            { name: "Only name" },
          ],
          knowledge_base_ids: ["kb1", 3, ""],
        }),
        started("b", { frameworks: [], framework_id: "fb", framework_name: "Blue Ocean" }),
        started("c", { frameworks: "nope" }),
      ],
      [],
    );
    expect(a.frameworks).toEqual([
      { id: "f1", name: "Five Forces" },
      { id: "f2", name: "f2" },
      { id: "a", name: "Only name" },
    ]);
    expect([a.frameworkId, a.frameworkName, a.knowledgeBaseIds]).toEqual([
      "f1",
      "Five Forces",
      ["kb1"],
    ]);
    expect([b.frameworkId, b.frameworkName]).toEqual(["fb", "Blue Ocean"]);
    expect([c.frameworkId, c.frameworkName, c.status]).toEqual([
      "c",
      "Strategic Analysis",
      "thinking",
    ]);
  });

  test("duplicate chunks are kept once; a blank chunk adds nothing; fields fall back", () => {
    const [unit] = buildTheoryUnits(
      [
        started("u"),
        reference("u", "c1", { document_name: "Plan", source_page: 0, score: 0.91 }),
        reference("u", "c1", { document_name: "Other" }),
        reference("u", " "),
        reference("u", "c2", { score: "high" }),
      ],
      [],
    );
    expect(unit.dataReferences).toEqual([
      expect.objectContaining({ chunkId: "c1", documentName: "Plan", sourcePage: 0, score: 0.91 }),
      expect.objectContaining({
        chunkId: "c2",
        documentName: "unknown",
        score: null,
        documentType: null,
      }),
    ]);
  });

  test("a simulation document reference gives a pending visualization with its knowledge bases", () => {
    const [withKb, withoutKb] = buildTheoryUnits(
      [
        started("a", { knowledge_base_ids: ["kbA"] }),
        reference("a", "c", {
          document_id: "d1",
          document_type: "simulation_model",
          document_name: "Cash model",
          knowledge_base_id: "kb9",
        }),
        started("b", { knowledge_base_ids: ["kbB"] }),
        reference("b", "c", { document_id: "d2", document_type: "simulation_x" }),
        reference("b", "e", { document_id: "d3", document_type: "report" }),
      ],
      [],
    );
    expect(withKb.visualization).toMatchObject({
      status: "pending",
      label: "simulation reference",
      referenceDocumentId: "d1",
      simulationName: "Cash model",
      knowledgeBaseIds: ["kb9"],
    });
    expect(withoutKb.visualization?.knowledgeBaseIds).toEqual(["kbB"]);
  });

  test("a simulation without visualization is pending with 'viz pending'; with one it takes its fields", () => {
    const spec = { spec_version: 1, artifact_id: "s1" };
    const [bare, full] = buildTheoryUnits(
      [
        { type: "theory_unit_simulation", unit_id: "a", simulation_id: "s0" },
        {
          type: "theory_unit_simulation",
          unit_id: "b",
          simulation_id: "s1",
          simulation_name: "Runway",
          outputs: { p50: 3 },
          inputs: [1],
          visualization: { status: "ready", label: "Runway", visualization_data: { x: 1 }, spec },
        },
      ],
      [],
    );
    expect(bare.visualization).toMatchObject({
      status: "pending",
      label: "viz pending",
      simulationId: "s0",
      spec: null,
    });
    expect(bare.status).toBe("simulating");
    expect(full.visualization).toMatchObject({
      status: "ready",
      label: "Runway",
      simulationName: "Runway",
      outputs: { p50: 3 },
      inputs: null,
      visualizationData: { x: 1 },
      spec,
    });
  });

  test("deltas append text, complete and solution_generated produce; thinking texts lay over", () => {
    const units = buildTheoryUnits(
      [
        started("a"),
        { type: "theory_unit_thinking_delta", unit_id: "a", delta: "one " },
        { type: "theory_unit_thinking_delta", unit_id: "a", delta: "  " },
        { type: "theory_unit_thinking_delta", unit_id: "a", delta: "two" },
        { type: "theory_unit_complete", unit_id: "a" },
        { type: "solution_generated", agent_name: "B" },
      ],
      ["Seed"],
      new Map([
        ["Seed", "buffered"],
        ["ghost", "no unit"],
      ]),
    );
    expect(units.map((unit) => [unit.id, unit.status, unit.thinking])).toEqual([
      ["Seed", "thinking", "buffered"],
      ["a", "produced", "one two"],
      ["B", "produced", ""],
    ]);
  });
});

describe("ThinkingDeltaBuffer", () => {
  afterEach(() => vi.useRealTimers());

  test("batches appends into one hand-over of whole texts per frame; reset forgets", () => {
    vi.useFakeTimers({
      toFake: ["setTimeout", "clearTimeout", "requestAnimationFrame", "cancelAnimationFrame"],
    });
    const handed: Map<string, string>[] = [];
    const buffer = new ThinkingDeltaBuffer((texts) => handed.push(texts));
    buffer.append("a", "one ");
    buffer.append("a", "two");
    buffer.append("b", "x");
    buffer.append("", "ignored");
    buffer.append("c", "");
    expect(handed).toEqual([]);
    vi.advanceTimersToNextFrame();
    expect(handed).toEqual([
      new Map([
        ["a", "one two"],
        ["b", "x"],
      ]),
    ]);
    buffer.append("a", "!");
    buffer.flush();
    expect(handed[1]).toEqual(new Map([["a", "one two!"]]));
    buffer.flush();
    expect(handed).toHaveLength(2);
    buffer.reset();
    expect(buffer.snapshot("a")).toBe("");
  });
});

function unit(id: string, status: TheoryUnit["status"], thinking = "", visual = false): TheoryUnit {
  const [built] = buildTheoryUnits([], [id]);
  return {
    ...built,
    status,
    thinking,
    visualization: visual ? ({ ...built, status: "pending" } as never) : null,
  };
}

describe("pickTheoryEmphasis", () => {
  test.each<[string, TheoryUnit[], [string | null, string | null, string | null]]>([
    ["nothing", [], [null, null, null]],
    ["only produced", [unit("p", "produced")], [null, null, "p"]],
    [
      "long thinking beats the simulation for wide",
      [unit("s", "simulating"), unit("t", "thinking", "x".repeat(241))],
      ["t", "s", "s"],
    ],
    [
      "short thinking gives way to the simulation",
      [unit("t", "thinking", "x".repeat(240)), unit("s", "simulating")],
      ["s", "s", "s"],
    ],
    [
      "longest thinking, equal lengths keep order; the visual unit is tall",
      [
        unit("a", "thinking", "ab"),
        unit("b", "thinking", "abc"),
        unit("c", "thinking", "abc"),
        unit("v", "produced", "", true),
      ],
      ["b", "v", "b"],
    ],
  ])("%s", (_name, units, [wide, tall, focus]) => {
    expect(pickTheoryEmphasis(units)).toEqual({ wide, tall, focus });
  });
});

describe("thinkingTail", () => {
  test.each<[string, string, number, string]>([
    ["a short text stays whole", "short", 10, "short"],
    ["a long text starts on the paragraph after the cut", "aaaa\n\nbbbb\n\ncccc", 9, "cccc"],
    ["else on a line", "aaaa\nbbbbbbbbb", 10, "bbbbbbbbb"],
    ["else at the limit", "abcdefghij", 4, "ghij"],
    ["a paragraph too far back is not used", "aaaaaa\n\nbbbbbbbbbbbbbbbbb", 10, "bbbbbbbbbb"],
  ])("%s", (_name, text, limit, tail) => {
    expect(thinkingTail(text, limit)).toBe(tail);
  });
  test("while a text grows, the shown part keeps its start until the cut steps on by half the limit", () => {
    const text = Array.from({ length: 400 }, (_, index) => `Point ${index}.\n\n`).join("");
    const starts: number[] = [];
    for (let length = 1000; length <= text.length; length += 7) {
      const shown = thinkingTail(text.slice(0, length), 1000);
      expect(shown.length).toBeLessThanOrEqual(1000);
      expect(shown.length).toBeGreaterThan(250);
      expect(shown.startsWith("Point")).toBe(true);
      starts.push(length - shown.length);
    }
    // One start per step of 500 characters, not one per append.
    expect(new Set(starts).size).toBeLessThanOrEqual(Math.ceil(text.length / 500));
  });
});
