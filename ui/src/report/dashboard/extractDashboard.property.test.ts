// Property tests: no text and no record shape makes extraction throw, and the
// model keeps its caps.
import fc from "fast-check";
import { describe, expect, test } from "vitest";
import { extractDashboard } from "./extractDashboard";

/** Pieces report text is made of, so random texts hit the extraction rules often. */
const PIECES = [
  "## Recommendations\n",
  "## Executive summary\n",
  "# Risks\n",
  "| Scenario | Revenue | DSCR |\n",
  "| --- | --- | --- |\n",
  "|---|---|\n",
  "| Base | $1.2M | 1.3x |\n",
  "| Practicality Unit | Score | Risks | Mitigations |\n",
  "Risk: rent could rise; mitigation: cap it. ",
  "We recommend that you proceed, subject to approval. ",
  "Do not proceed. ",
  "walk away ",
  "Score: 72/100 ",
  "0/100 empty ",
  "dynamic-unit-3 ",
  "upside case revenue $2M in 12 months. ",
  "- ",
  "1. ",
  "\n",
  "\r\n",
  " ",
  ".",
  "?",
  "**",
  "_",
  "`",
  "[link](x)",
  "é",
  "😀",
];

const text = fc
  .array(fc.oneof(fc.constantFrom(...PIECES), fc.string({ maxLength: 12 })), { maxLength: 60 })
  .map((parts) => parts.join(""));

const anything = fc.anything({ maxDepth: 2 });
const recordLike = fc.record(
  {
    id: fc.oneof(fc.string(), anything),
    title: fc.oneof(text, anything),
    content: fc.oneof(text, anything),
    reasoning: fc.oneof(text, anything),
    status: fc.oneof(fc.constantFrom("approved", "validation_incomplete"), anything),
    validation_state: anything,
    average_feasibility: fc.oneof(fc.double(), anything),
    score_available: anything,
    feasibility_scores: fc.oneof(
      fc.array(
        fc.record(
          {
            score: fc.oneof(fc.double(), anything),
            risks: fc.oneof(fc.array(fc.oneof(text, anything), { maxLength: 4 }), anything),
            mitigations: fc.oneof(fc.array(fc.oneof(text, anything), { maxLength: 4 }), anything),
          },
          { requiredKeys: [] },
        ),
        { maxLength: 3 },
      ),
      anything,
    ),
  },
  { requiredKeys: [] },
);

describe("extractDashboard never fails", () => {
  test("for any text, records and visual blocks", () => {
    fc.assert(
      fc.property(
        fc.oneof(text, anything),
        fc.oneof(fc.array(fc.oneof(recordLike, anything), { maxLength: 5 }), anything),
        fc.oneof(fc.array(fc.oneof(recordLike, anything), { maxLength: 3 }), anything),
        fc.oneof(fc.array(anything, { maxLength: 10 }), anything),
        (responseText, recommendations, vetoedRecommendations, visualBlocks) => {
          const model = extractDashboard({
            responseText,
            recommendations,
            vetoedRecommendations,
            visualBlocks,
          });
          expect(model.executiveSummary).not.toBe("");
          expect(model.recommendations.length).toBeLessThanOrEqual(4);
          expect(model.risks.length).toBeLessThanOrEqual(8);
          expect(model.scenarios.length).toBeLessThanOrEqual(5);
          expect(model.financialTables.length).toBeLessThanOrEqual(4);
          expect(model.supportingSections.length).toBeLessThanOrEqual(6);
          expect(model.visualBlocks.length).toBeLessThanOrEqual(8);
          for (const risk of model.risks) {
            expect(["High", "Medium", "Low"]).toContain(risk.severity);
          }
        },
      ),
      { numRuns: 120 },
    );
  }, 120_000);
});
