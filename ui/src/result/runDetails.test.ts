import { describe, expect, it } from "vitest";
import { auditLine, categoryPanel } from "./runDetails";

describe("auditLine", () => {
  it.each([
    [{ event_type: "unit_started" }, "unit_started", undefined],
    [
      {
        event_type: "llm_call",
        agent_id: "theory-agent-42",
        input_tokens: 120,
        output_tokens: 80,
        latency_ms: 35,
      },
      "llm_call | theory-a | 120+80 tokens | 35ms",
      undefined,
    ],
    [{ event_type: "error", details: { error: "timeout" } }, "error", "timeout"],
    [{ event_type: "warning", details: { error: "ignored" } }, "warning", undefined],
  ])("%j", (entry, text, error) => {
    const line = auditLine(entry);
    expect(line.text).toBe(text);
    expect(line.error).toBe(error);
  });
});

describe("categoryPanel", () => {
  it("reads the first units-created entry that has a distribution", () => {
    const panel = categoryPanel([
      { event_type: "dynamic_units_created", details: { category_distribution: "nope" } },
      {
        event_type: "dynamic_units_created",
        details: {
          category_distribution: { finance: ["unit-1", "unit-2"], market: 3 },
          category_relevance: [
            { name: "Finance", relevance_score: 0.876 },
            {},
            { relevance_score: 0.5 },
          ],
        },
      },
    ]);
    expect(panel).toEqual({
      distribution: ["finance — unit-1, unit-2", "market — 3"],
      relevance: ["Finance — relevance: 0.88", "Category 2", "Category 3 — relevance: 0.50"],
    });
  });

  it("is absent without a distribution object", () => {
    expect(categoryPanel([{ event_type: "dynamic_units_created", details: {} }])).toBeNull();
    expect(categoryPanel([])).toBeNull();
  });
});
