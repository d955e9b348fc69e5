import { describe, expect, test } from "vitest";
import {
  AUTOMATIC_COVERAGE_TEXT,
  NO_PRACTICALITY_AGENTS_TEXT,
  NO_THEORY_FRAMEWORKS_TEXT,
  startRefusal,
  type StartCatalogue,
} from "./startRules";
import type { AnalysisMode } from "./runInputs";

const full: StartCatalogue = {
  theorySummary: { total_chunks: 400 },
  theoryAgentCount: 3,
  practicalityAgentCount: 2,
};

describe("startRefusal: the first refusal that applies wins", () => {
  test.each<[string, StartCatalogue, AnalysisMode, boolean, string | null]>([
    ["a complete catalogue", full, "full", true, null],
    ["no summary loaded", { ...full, theorySummary: null }, "full", true, null],
    [
      "9 chunks",
      { ...full, theorySummary: { total_chunks: 9 } },
      "simple",
      true,
      NO_THEORY_FRAMEWORKS_TEXT,
    ],
    ["10 chunks pass", { ...full, theorySummary: { total_chunks: 10 } }, "simple", true, null],
    ["chunk count missing", { ...full, theorySummary: {} }, "simple", true, null],
    [
      "few chunks beats missing agents",
      { theorySummary: { total_chunks: 0 }, theoryAgentCount: 0, practicalityAgentCount: 0 },
      "full",
      true,
      NO_THEORY_FRAMEWORKS_TEXT,
    ],
    [
      "deep without practicality agents",
      { ...full, practicalityAgentCount: 0 },
      "full",
      true,
      NO_PRACTICALITY_AGENTS_TEXT,
    ],
    [
      "quick without practicality agents",
      { ...full, practicalityAgentCount: 0 },
      "simple",
      true,
      null,
    ],
    [
      "missing practicality beats missing theory",
      { ...full, practicalityAgentCount: 0, theoryAgentCount: 0 },
      "full",
      true,
      NO_PRACTICALITY_AGENTS_TEXT,
    ],
    [
      "automatic coverage without theory agents",
      { ...full, theoryAgentCount: 0 },
      "simple",
      true,
      AUTOMATIC_COVERAGE_TEXT,
    ],
    [
      "hand-picked coverage without theory agents",
      { ...full, theoryAgentCount: 0 },
      "simple",
      false,
      null,
    ],
  ])("%s", (_name, catalogue, mode, automatic, expected) => {
    expect(startRefusal(catalogue, mode, automatic)).toBe(expected);
  });
});
