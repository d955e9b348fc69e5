import { cleanup, render, screen, within } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, test, vi } from "vitest";
import { logOf } from "../eventLog";
import {
  initialRunState,
  type AnalysisPhase,
  type AnalysisRunState,
  type RunEvent,
} from "../runState";
import { AnalysisScene } from "./AnalysisScene";

beforeEach(() => {
  vi.useFakeTimers({
    toFake: ["setTimeout", "clearTimeout", "requestAnimationFrame", "cancelAnimationFrame"],
  });
});
afterEach(() => {
  cleanup();
  vi.useRealTimers();
});

function scene(
  state: Partial<AnalysisRunState>,
  options: { reducedMotion?: boolean; agents?: number; stoppedPhase?: AnalysisPhase } = {},
) {
  const agents = Array.from({ length: options.agents ?? 2 }, (_, index) => ({
    id: `g${index}`,
    name: `Gate ${index}`,
  }));
  return render(
    <AnalysisScene
      runState={{ ...initialRunState(), ...state }}
      problemStatement={"Open a second bakery?\nWe have savings."}
      practicalityAgents={agents}
      criticality={0.7}
      threshold={60}
      reducedMotion={options.reducedMotion ?? false}
      stoppedPhase={options.stoppedPhase}
    />,
  );
}

const refs = (unit: string, count: number): RunEvent[] =>
  Array.from({ length: count }, (_, index) => ({
    type: "theory_unit_data_reference",
    unit_id: unit,
    chunk_id: `c${index}`,
    document_name: `Doc ${index}`,
    source_page: index,
  }));

// Rendering the whole scene in jsdom is slow on a busy machine; the cases themselves are quick.
describe("analysis scene", { timeout: 20_000 }, () => {
  test("theory tiles: 5 references give 4 pills and +1, page 0 shows no page, thinking comes with its events", () => {
    const events: RunEvent[] = [
      {
        type: "theory_unit_started",
        unit_id: "u1",
        unit_name: "Porter",
        framework_name: "Five Forces",
      },
      ...refs("u1", 5),
      { type: "theory_unit_thinking_delta", unit_id: "u1", delta: "Entry barriers are low." },
    ];
    scene({ phase: "theory_analyzing", theoryEvents: logOf(events) });
    const strip = screen.getByRole("group", { name: "Porter provenance" });
    const pills = within(strip).getAllByText(/Doc|Five Forces|\+/);
    expect(pills.map((pill) => pill.textContent)).toEqual([
      "Five Forces",
      "Doc 0",
      "Doc 1 p.1",
      "Doc 2 p.2",
      "Doc 3 p.3",
      "+1",
    ]);
    expect(screen.getByText("Entry barriers are low.")).toBeInTheDocument();
    expect(screen.queryByText("Waiting for first thought...")).not.toBeInTheDocument();
    expect(screen.getByRole("article", { name: "Porter, thinking" })).toHaveClass(
      "theory-unit-tile",
    );
    expect(document.querySelector(".analysis-grid")).toHaveClass("theory-dominant");
  });

  test("connectivity: fallback lines for three units, round 0 shown as 1, core 1 without conclusions", () => {
    scene({ phase: "connectivity_aggregating", unitNames: ["A", "B", "C"] });
    const lines = screen.getAllByTestId("connectivity-line");
    expect(lines.map((line) => line.getAttribute("data-source-y"))).toEqual(["18", "50", "82"]);
    expect(screen.getByText("Round 1 pending — Awaiting theory conclusions.")).toBeInTheDocument();
    expect(screen.getByTestId("connectivity-core")).toHaveTextContent("1");
  });

  test("practicality: nine evaluating gates show eight cells in four columns and one more behind a disclosure", () => {
    const events: RunEvent[] = Array.from({ length: 9 }, (_, index) => ({
      type: "practicality_unit_started",
      unit_id: `g${index}`,
    }));
    scene({ phase: "practicality_voting", practicalityEvents: logOf(events) }, { agents: 9 });
    const grid = document.querySelector(
      ".practicality-stage-grid:not(.practicality-stage-grid-advanced)",
    );
    expect(grid?.getAttribute("data-column-count")).toBe("4");
    expect(grid?.querySelectorAll('[data-testid="practicality-cell"]')).toHaveLength(8);
    expect(screen.getByText("Show 1 additional validation gates")).toBeInTheDocument();
    expect(
      document
        .querySelector(".practicality-stage-grid-advanced")
        ?.getAttribute("data-column-count"),
    ).toBe("1");
  });

  test("practicality standby lists the published gates as queued", () => {
    scene({ phase: "repairing" }, { agents: 3 });
    const standby = screen.getByRole("region", { name: "Practicality standby" });
    expect(standby).toHaveTextContent("3 gates queued");
    expect(screen.getByRole("heading", { name: "Repair pass" })).toBeInTheDocument();
    expect(document.querySelector(".analysis-grid")?.className).toBe("analysis-grid");
  });

  test("transfer chips: at most three, none under reduced motion; the veto overlay names the run", () => {
    const { unmount } = scene({
      phase: "pass_to_practicality",
      transferring: true,
      aggregatedCount: 7,
    });
    expect(document.querySelectorAll(".drift-chip")).toHaveLength(3);
    unmount();
    scene(
      { transferring: true, aggregatedCount: 7, vetoShowing: true, runNumber: 2 },
      { reducedMotion: true },
    );
    expect(document.querySelectorAll(".drift-chip")).toHaveLength(0);
    expect(screen.getByRole("alert")).toHaveTextContent(
      "Restart 2 — no recommendations passed threshold",
    );
  });

  test("the scene header marks the steps and cuts the brief to one line", () => {
    scene({ phase: "done" });
    const steps = screen
      .getByRole("list", { name: "Analysis phases" })
      .querySelectorAll(".analysis-scene-step");
    expect([...steps].map((step) => step.className)).toEqual([
      "analysis-scene-step is-complete",
      "analysis-scene-step is-complete",
      "analysis-scene-step is-complete",
      "analysis-scene-step is-active",
    ]);
    expect(screen.getByText("Open a second bakery? We have savings.")).toBeInTheDocument();
  });

  test("a run that failed in compression stays on the Synthesis stage", () => {
    scene({ phase: "done" }, { stoppedPhase: "connectivity_aggregating" });
    expect(screen.getByRole("heading", { name: "Compression" })).toBeInTheDocument();
    expect(document.querySelector(".analysis-scene-step.is-active")).toHaveTextContent("Synthesis");
  });

  test("simulation cards draw the unit's ensemble, a plain simulation waits; a gate draws its vote", () => {
    const started = (unit: string, name: string): RunEvent => ({
      type: "theory_unit_started",
      unit_id: unit,
      unit_name: name,
    });
    const events: RunEvent[] = [
      started("u1", "Options"),
      started("u2", "Scenarios"),
      {
        type: "theory_unit_simulation",
        unit_id: "u1",
        simulation_id: "sim-u1",
        simulation_name: "Cash paths",
        visualization: {
          status: "ready",
          label: "36 months",
          visualization_data: {
            kind: "path_ensemble",
            title: "Cash paths",
            series: [
              { id: "p1", points: [1, 2, 3] },
              { id: "mean", role: "mean", points: [1, 2.5, 3.5] },
            ],
            metrics: [{ name: "npv_median", value: 1200 }],
          },
        },
      },
      { type: "theory_unit_simulation", unit_id: "u2", simulation_id: "sim-u2" },
    ];
    const vote: RunEvent = {
      type: "practicality_unit_complete",
      unit_id: "g0",
      score: 72,
      risks: ["Lease"],
      visualization_spec: {
        spec_version: 1,
        intent: "graph",
        artifact_id: "vote-g0",
        data_binding: { source: "analysis_event", selector: "$.score_breakdown" },
        graph: {
          kind: "bar",
          x_axis: { field: "label" },
          y_axis: { field: "value" },
          series: [
            {
              id: "breakdown",
              data: [
                { label: "base", value: 65 },
                { label: "strengths", value: 7 },
              ],
            },
          ],
        },
      },
    };
    scene({
      phase: "practicality_voting",
      theoryEvents: logOf(events),
      practicalityEvents: logOf([vote]),
    });
    const [drawn, plain] = screen.getAllByRole("region", { name: "Simulation visualization" });
    expect(
      within(drawn).getByRole("img", { name: "Cash paths path ensemble" }),
    ).toBeInTheDocument();
    expect(within(drawn).getByText("npv median")).toBeInTheDocument();
    expect(within(plain).getByText("viz pending")).toBeInTheDocument();
    expect(within(plain).getByText("pending")).toBeInTheDocument();
    const gate = screen.getByRole("region", { name: "Gate 0 visualization" });
    expect(gate.querySelector("svg")).not.toBeNull();
    expect(gate).not.toHaveTextContent("risks 1");
  });
});
