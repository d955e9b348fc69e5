import { describe, expect, test } from "vitest";
import { explanationText, type ExplanationContext } from "./explanation";
import { initialRunState, type AnalysisPhase } from "../analysis/runState";

function context(changes: Partial<ExplanationContext> = {}): ExplanationContext {
  return {
    screen: "main",
    connectionStatus: "connected",
    mode: "simple",
    effort: "medium",
    runState: initialRunState(),
    errorText: null,
    result: null,
    ...changes,
  };
}

describe("explanation bar outside the analysis screen", () => {
  test.each([
    ["disconnected", "Cannot reach the Sagewell server. Open Configure to check the API URL."],
    ["connecting", "Checking the Sagewell server connection..."],
    ["connected", "Enter your username and password to continue."],
  ] as const)("login while %s", (connectionStatus, text) => {
    expect(explanationText(context({ screen: "login", connectionStatus }))).toBe(text);
  });

  test("the greeting", () => {
    expect(
      explanationText(context({ screen: "login_fade_out", connectionStatus: "disconnected" })),
    ).toBe("Connecting to Sagewell...");
  });

  test.each([
    ["simple", "medium", "Quick run, medium effort."],
    ["full", "high", "Deep run, high effort."],
    ["simple", "low", "Quick run, low effort."],
  ] as const)("main with %s / %s", (mode, effort, start) => {
    expect(explanationText(context({ mode, effort }))).toBe(
      `${start} Write the decision brief, add context if needed, then start.`,
    );
  });

  test("history", () => {
    expect(explanationText(context({ screen: "history" }))).toBe(
      "Search prior Sagewell analyses, reopen final outputs, or use one as context for a follow-up.",
    );
  });
});

describe("explanation bar on the analysis screen", () => {
  const analysis = (phase: AnalysisPhase, changes: Partial<ExplanationContext> = {}, run = {}) =>
    explanationText(
      context({
        screen: "analysis",
        runState: { ...initialRunState(), phase, ...run },
        ...changes,
      }),
    );

  test.each<[AnalysisPhase, object, string]>([
    ["initializing", {}, "Initializing analysis stream..."],
    [
      "theory_analyzing",
      {},
      "Theory network units are generating initial solutions using RAG-retrieved knowledge...",
    ],
    [
      "theory_analyzing",
      { runNumber: 3 },
      "Theory network restarting (run 3). Units generating revised solutions...",
    ],
    [
      "connectivity_aggregating",
      { round: 2, aggregatedCount: 7 },
      "Connectivity agent is synthesizing theory conclusions. Round 2, 7 distinct conclusions.",
    ],
    [
      "pass_to_practicality",
      {},
      "Passing aggregated solutions to the practicality network for feasibility evaluation.",
    ],
    [
      "practicality_voting",
      {},
      "Practicality agents are evaluating each solution's real-world feasibility (1-100).",
    ],
    ["repairing", {}, "Repairing low-feasibility recommendations to improve their scores..."],
    ["done", {}, "Processing..."],
  ])("%s %j", (phase, run, text) => {
    expect(analysis(phase, {}, run)).toBe(text);
  });

  test("done with an error text", () => {
    expect(analysis("done", { errorText: "Stream connection failed" })).toBe(
      "Analysis error: Stream connection failed",
    );
  });

  test("done with a result names the termination and the outcome", () => {
    const result = {
      termination_reason: "simple_completed",
      recommendations: [{ status: "approved", average_feasibility: 77 }],
      vetoed_solutions: [],
    };
    expect(analysis("done", { result })).toBe("Completed (simple mode). 1 approved.");
    expect(analysis("done", { result: { ...result, termination_reason: "custom_stop" } })).toBe(
      "custom_stop. 1 approved.",
    );
  });

  test("an error wins over a result", () => {
    const result = {
      termination_reason: "simple_completed",
      recommendations: [],
      vetoed_solutions: [],
    };
    expect(analysis("done", { result, errorText: "boom" })).toBe("Analysis error: boom");
  });
});
