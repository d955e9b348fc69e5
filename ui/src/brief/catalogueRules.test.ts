// @vitest-environment node
import { describe, expect, test } from "vitest";
import type { Agent } from "../server/apiClient";
import {
  boundsFromServer,
  clampManualDensity,
  pruneSelections,
  theoryKnowledgeBaseIds,
} from "./catalogueRules";
import { defaultInputs } from "./runInputs";
import { acceptTypedNumber, sliderPercent, toggleAutomatic } from "./sliderRules";

const agent = (id: string, network_type: string, kbs: string[] = []): Agent => ({
  id,
  name: id,
  network_type,
  knowledge_base_ids: kbs,
});

describe("density bounds from the server", () => {
  test.each([
    [
      "tokens and a small minimum",
      { min_doc_tokens: 120, sum_all_doc_tokens: 90000 },
      { min: 500, max: 90000 },
    ],
    [
      "a larger minimum is kept",
      { min_doc_tokens: 2400, sum_all_doc_tokens: 90000 },
      { min: 2400, max: 90000 },
    ],
    ["no tokens", { min_doc_tokens: 100, sum_all_doc_tokens: 0 }, null],
    ["no answer", undefined, null],
  ])("%s", (_name, answer, expected) => {
    expect(boundsFromServer(answer)).toEqual(expected);
  });

  test.each([
    [8000, { min: 500, max: 5000 }, 5000],
    [300, { min: 500, max: 5000 }, 500],
    [4000, { min: 500, max: 5000 }, 4000],
  ])("a manual density of %d in %j becomes %d", (manual, bounds, expected) => {
    const inputs = { ...defaultInputs(), knowledgeDensity: { auto: false, manual } };
    expect(clampManualDensity(inputs, bounds).knowledgeDensity).toEqual({
      auto: false,
      manual: expected,
    });
  });

  test("knowledge bases of theory agents only, each once, in first-seen order", () => {
    const agents = [
      agent("t1", "theory", ["kb-b", "kb-a"]),
      agent("p1", "practicality", ["kb-z"]),
      agent("t2", "theory", ["kb-a", "kb-c"]),
    ];
    expect(theoryKnowledgeBaseIds(agents)).toEqual(["kb-b", "kb-a", "kb-c"]);
  });
});

test("selections keep only ids still published in the same network", () => {
  const inputs = {
    ...defaultInputs(),
    selectedTheoryAgentIds: ["t1", "gone", "p1"],
    selectedPracticalityAgentIds: ["p1", "t1"],
  };
  const pruned = pruneSelections(inputs, [agent("t1", "theory"), agent("p1", "practicality")]);
  expect(pruned.selectedTheoryAgentIds).toEqual(["t1"]);
  expect(pruned.selectedPracticalityAgentIds).toEqual(["p1"]);
});

describe("numeric controls", () => {
  test.each([
    ["0", 1, 100, null],
    ["101", 1, 100, null],
    ["", 1, 100, null],
    ["abc", 1, 100, null],
    ["60", 1, 100, 60],
    ["0.35", 0, 1, 0.35],
  ])("typing %j into %d..%d gives %j", (text, min, max, expected) => {
    expect(acceptTypedNumber(text, min, max)).toBe(expected);
  });

  test.each([
    [60, 1, 100, (59 / 99) * 100],
    [-5, 0, 10, 0],
    [20, 0, 10, 100],
    [5, 5, 5, 0],
  ])("value %d in %d..%d sits at %d%%", (value, min, max, expected) => {
    expect(sliderPercent(value, min, max)).toBeCloseTo(expected);
  });

  test("going manual starts at the automatic value; going back keeps the manual one", () => {
    const manual = toggleAutomatic({ auto: true, manual: 2 }, 60);
    expect(manual).toEqual({ auto: false, manual: 60 });
    expect(toggleAutomatic({ auto: false, manual: 42 }, 60)).toEqual({ auto: true, manual: 42 });
  });
});
