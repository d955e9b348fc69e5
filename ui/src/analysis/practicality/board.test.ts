import { describe, expect, test } from "vitest";
import type { RunEvent, Synthesis } from "../runState";
import {
  buildPracticalityBoard,
  columnCountFor,
  ruleAsPlainText,
  scoreLabel,
  shortenText,
  splitVisibleGates,
  verdictFor,
  type PracticalityAgent,
} from "./board";

const AGENTS: PracticalityAgent[] = [
  { id: "cash", name: "Cash", scoring_criteria: "  Runway above 12 months  " },
  { id: "legal", name: "Legal", scoring_criteria: " ", description: "Permits in place" },
  { name: "Ops" },
  {},
];

const board = (
  events: RunEvent[],
  extra: Partial<{
    legacy: Record<string, number>;
    active: string | null;
    threshold: number;
    syntheses: Synthesis[];
  }> = {},
) =>
  buildPracticalityBoard(
    AGENTS,
    events,
    extra.legacy ?? {},
    extra.active ?? null,
    extra.threshold ?? 60,
    extra.syntheses ?? [],
  );

describe("verdicts and columns", () => {
  test.each<[number | null, number, string]>([
    [60, 60, "pass"],
    [59, 60, "conditional"],
    [50, 60, "conditional"],
    [49, 60, "fail"],
    [47, 45, "pass"],
    [null, 60, "pending"],
  ])("score %s at threshold %i is %s", (score, threshold, verdict) => {
    expect(verdictFor(score, threshold)).toBe(verdict);
  });

  test.each([
    [0, 1],
    [1, 1],
    [2, 2],
    [4, 2],
    [5, 3],
    [6, 3],
    [7, 4],
    [12, 4],
  ])("%i gates take %i columns", (count, columns) => expect(columnCountFor(count)).toBe(columns));

  test.each<[number | null, string]>([
    [null, "--"],
    [7, "07"],
    [100, "100"],
    [0, "00"],
  ])("score %s shows as %s", (score, label) => expect(scoreLabel(score)).toBe(label));
});

describe("buildPracticalityBoard", () => {
  test("published agents become idle gates with their rule and fallbacks", () => {
    const { units, aggregate, columnCount } = board([]);
    expect(units.map((unit) => [unit.id, unit.name, unit.rule, unit.status])).toEqual([
      ["cash", "Cash", "Runway above 12 months", "idle"],
      ["legal", "Legal", "Permits in place", "idle"],
      ["Ops", "Ops", "General feasibility constraints", "idle"],
      ["", "Practicality unit", "General feasibility constraints", "idle"],
    ]);
    expect(aggregate).toEqual({ pass: 0, conditional: 0, fail: 0, pending: 4, overall: null });
    expect(columnCount).toBe(2);
  });

  test("scores are rounded and clamped; unknown verdict words get the computed verdict", () => {
    const { units, aggregate } = board([
      { type: "practicality_unit_complete", unit_id: "cash", score: 104.6, verdict: "fail" },
      { type: "feasibility_score", agent_name: "Legal", score: 7.4, verdict: "PASS" },
      { type: "feasibility_score", agent_name: "Ops", score: 59.5, verdict: "maybe" },
    ]);
    expect(units.slice(0, 3).map((unit) => [unit.score, unit.verdict, unit.status])).toEqual([
      [100, "fail", "complete"],
      [7, "fail", "complete"],
      [60, "pass", "complete"],
    ]);
    expect(aggregate).toMatchObject({ pass: 1, fail: 2, pending: 1, overall: 56 });
  });

  test("a completed gate stays complete when a later start arrives; lists are replaced per event", () => {
    const { units } = board([
      {
        type: "practicality_unit_complete",
        unit_id: "cash",
        score: 70,
        risks: ["r1", "r2"],
        justification: "Because",
        mitigations: ["m"],
        challenges: "x",
      },
      { type: "practicality_unit_started", unit_id: "cash" },
      {
        type: "feasibility_score",
        unit_id: "cash",
        risks: ["r3"],
        reasoning: "Later reasoning",
      },
    ]);
    expect(units[0]).toMatchObject({
      status: "complete",
      score: 70,
      verdict: "pass",
      justification: "Later reasoning",
      risks: ["r3"],
      mitigations: [],
      challenges: [],
      visualizationData: { score: 70, verdict: "pass", risks: 1, challenges: 0, mitigations: 0 },
    });
  });

  test("unknown units are added after the agents; unnamed ones fall back", () => {
    const { units } = board([
      {
        type: "practicality_unit_started",
        unit_id: "market",
        unit_name: "Market",
        rule: "Demand exists",
      },
      { type: "practicality_unit_started" },
    ]);
    expect(units.slice(4).map((unit) => [unit.id, unit.name, unit.rule, unit.status])).toEqual([
      ["market", "Market", "Demand exists", "evaluating"],
      ["practicality-unit", "practicality-unit", "General feasibility constraints", "evaluating"],
    ]);
  });

  test("claims: from the event, from the synthesis, or none", () => {
    const syntheses: Synthesis[] = [
      { id: "s1", title: "Open in spring", content: "Lease now", contributingUnits: ["u1", "u2"] },
    ];
    const { units } = board(
      [
        { type: "practicality_unit_started", unit_id: "cash", claim_id: "s1" },
        {
          type: "practicality_unit_started",
          unit_id: "legal",
          rec_id: "r9",
          contributing_units: ["u3"],
        },
        { type: "practicality_unit_started", agent_name: "Ops" },
      ],
      { syntheses },
    );
    expect(units[0].claim).toEqual({
      id: "s1",
      title: "Open in spring",
      excerpt: "Lease now",
      contributingUnits: ["u1", "u2"],
    });
    expect(units[1].claim).toEqual({
      id: "r9",
      title: "Claim r9",
      excerpt: "",
      contributingUnits: ["u3"],
    });
    expect(units[2].claim).toBeNull();
    expect(units[2].status).toBe("evaluating");
  });

  test("legacy scores fill gates without a score; the active agent's idle gate is evaluating", () => {
    const { units } = board([{ type: "feasibility_score", unit_id: "cash", score: 80 }], {
      legacy: { Cash: 10, Legal: 52.5, Nobody: 3 },
      active: "Ops",
    });
    expect(units.slice(0, 3).map((unit) => [unit.score, unit.verdict, unit.status])).toEqual([
      [80, "pass", "complete"],
      [53, "conditional", "complete"],
      [null, "pending", "evaluating"],
    ]);
  });

  test("practicality_units_selected narrows the gates; unknown ids drop; an empty list keeps all", () => {
    const narrowed = board([
      {
        type: "practicality_units_selected",
        selected_agent_ids: ["legal", "env", "ghost"],
        selected_agents: [{ id: "env", name: "Environment", rule: "Emissions capped" }],
      },
    ]);
    expect(narrowed.units.map((unit) => [unit.id, unit.name, unit.rule])).toEqual([
      ["legal", "Legal", "Permits in place"],
      ["env", "Environment", "Emissions capped"],
    ]);
    expect(
      board([{ type: "practicality_units_selected", selected_agent_ids: [] }]).units,
    ).toHaveLength(4);
  });
});

describe("visible gates", () => {
  test("nine evaluating gates: eight in the grid, one additional", () => {
    const agents = Array.from({ length: 9 }, (_, index) => ({
      id: `g${index}`,
      name: `Gate ${index}`,
    }));
    const { units } = buildPracticalityBoard(
      agents,
      agents.map((agent) => ({ type: "practicality_unit_started", unit_id: agent.id })),
      {},
      null,
      60,
      [],
    );
    const { visible, additional } = splitVisibleGates(units);
    expect(visible).toHaveLength(8);
    expect(columnCountFor(visible.length)).toBe(4);
    expect(additional.map((unit) => unit.id)).toEqual(["g8"]);
  });

  test("evaluating first, then complete by score, then idle; ties keep board order", () => {
    const { units } = board([
      { type: "feasibility_score", unit_id: "cash", score: 40 },
      { type: "feasibility_score", unit_id: "legal", score: 90 },
      { type: "practicality_unit_started", agent_name: "Ops" },
    ]);
    expect(splitVisibleGates(units).visible.map((unit) => unit.name)).toEqual([
      "Ops",
      "Legal",
      "Cash",
      "Practicality unit",
    ]);
  });
});

describe("rule text", () => {
  test("markup is stripped to one line and shortened", () => {
    expect(ruleAsPlainText("## Cash **runway** | [see](http://x) `code` _a_ *b*\n\nnext")).toBe(
      "Cash runway see code a b next",
    );
    expect(shortenText("abcdef", 6)).toBe("abcdef");
    expect(shortenText("abc defg", 6)).toBe("abc d...");
    expect(shortenText("abcd efg", 6)).toBe("abcd...");
  });
});
