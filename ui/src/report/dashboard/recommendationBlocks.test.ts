import fc from "fast-check";
import { describe, expect, it } from "vitest";
import { readRecommendationBlocks } from "./recommendationBlocks";

const TEXT = `## Executive summary

GO. Open the shop.

## Recommendations

### Open the shop (pilot)

Practicality review: 84.5 of 100 (approved)

| Practicality unit | Score | Risks | Mitigations |
| --- | --- | --- | --- |
| Budget Realism | 40 | Rent could rise | Cap the rent |
| Budget Realism | 40 | Cash runs short | Hold a reserve |
| Delivery Timeline | 88 | Permits slip | none |

GO: we recommend it.

#### Key risks

- Rent could rise; mitigation: Cap the rent

Reasoning: Average feasibility 84.5 of 100.
Second line of the reasoning.

Next steps:
- Sign the lease

## Vetoed Solutions

### Buy the rival

Practicality review: not scored (validation incomplete)

Not recommended: too dear.

## The model

### Not a recommendation

Text.`;

describe("readRecommendationBlocks", () => {
  it("reads each block of the two lists as the record a live run gives", () => {
    const read = readRecommendationBlocks(TEXT)!;
    expect(read.recommendations).toEqual([
      {
        title: "Open the shop (pilot)",
        content:
          "GO: we recommend it.\n\n#### Key risks\n\n- Rent could rise; mitigation: Cap the rent",
        reasoning: "Average feasibility 84.5 of 100.\nSecond line of the reasoning.",
        validation_state: "approved",
        average_feasibility: 84.5,
        score_available: true,
        feasibility_scores: [
          {
            score: 40,
            risks: ["Rent could rise", "Cash runs short"],
            mitigations: ["Cap the rent", "Hold a reserve"],
          },
          { score: 88, risks: ["Permits slip"], mitigations: ["none"] },
        ],
      },
    ]);
    expect(read.vetoed).toEqual([
      {
        title: "Buy the rival",
        content: "Not recommended: too dear.",
        validation_state: "validation incomplete",
        score_available: false,
        feasibility_scores: [],
      },
    ]);
    // The review lines and tables left the text; everything else stayed.
    expect(read.text).not.toMatch(/Practicality review|Budget Realism/);
    expect(read.text).toContain("### Not a recommendation");
    expect(read.listed).toContain("### Buy the rival");
    expect(read.listed).not.toContain("Executive summary");
    expect(read.listed).not.toContain("Not a recommendation");
  });

  it.each([
    ["a text without the lists", "## Summary\n\n### Plan\n\nDo it."],
    ["a list heading without blocks", "## Recommendations\n\n- Do it."],
    ["an empty text", ""],
  ])("finds nothing in %s", (_name, text) => {
    expect(readRecommendationBlocks(text)).toBeNull();
  });

  it("reads a block written without a review as an unscored record", () => {
    const read = readRecommendationBlocks(
      "## Recommendations\n\n### Plan\n\nDo it.\n\nReasoning: because.",
    )!;
    expect(read.recommendations).toEqual([
      { title: "Plan", content: "Do it.", reasoning: "because.", feasibility_scores: [] },
    ]);
  });
});

describe("readRecommendationBlocks on any text", () => {
  const fragment = fc.constantFrom(
    "## Recommendations",
    "## Vetoed Solutions",
    "### Plan A",
    "#### Key risks",
    "# Other",
    "Practicality review: 72.5 of 100 (approved)",
    "Practicality review: not scored (validation incomplete)",
    "| Practicality unit | Score | Risks | Mitigations |",
    "| --- | --- | --- | --- |",
    "| Gate | 40 | Rent rises | Cap it |",
    "Reasoning: because.",
    "Next steps:",
    "- step",
    "",
    "Plain prose.",
  );
  const text = fc.array(fragment, { maxLength: 30 }).map((lines) => lines.join("\n"));

  it("keeps every line that is not a review, and reads one record per listed block", () => {
    fc.assert(
      fc.property(text, (source) => {
        const read = readRecommendationBlocks(source);
        if (!read) return;
        const kept = read.text.split("\n");
        for (const line of source.split("\n")) {
          if (!/Practicality review|\|/.test(line)) expect(kept).toContain(line);
        }
        for (const record of [...read.recommendations, ...read.vetoed]) {
          expect(record.title).toBe("Plan A");
        }
      }),
    );
  });

  it.each([
    ["blanks after a list heading", `## Recommendations${" ".repeat(200_000)}x`],
    ["closing marks of an item", `## Recommendations\n### ${"#".repeat(200_000)}x`],
    [
      "an open review",
      `## Recommendations\n### A\nPracticality review: 1 of 100 (${"x".repeat(200_000)}`,
    ],
  ])("reads %s in linear time", (_name, source) => {
    const started = performance.now();
    readRecommendationBlocks(source);
    expect(performance.now() - started).toBeLessThan(500);
  });
});
