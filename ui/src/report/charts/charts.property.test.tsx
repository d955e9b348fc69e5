// No visual list, however malformed, makes normalisation or the gallery fail.
import { render } from "@testing-library/react";
import fc from "fast-check";
import { expect, test } from "vitest";
import { normalizeVisualBlocks } from "./visualBlocks";
import { VisualGallery } from "./VisualGallery";

const TYPES = ["risk_matrix", "cost_composition", "royalty_timeline", "bar", 7];
const cell = fc.oneof(
  fc.double(),
  fc.integer({ min: -10, max: 10 }),
  fc.string({ maxLength: 4 }),
  fc.constant(null),
);
const row = fc.dictionary(
  fc.constantFrom(
    "label",
    "name",
    "value",
    "year",
    "severity",
    "likelihood",
    "dscr",
    "__proto__",
    "x",
  ),
  cell,
);
const entry = fc.record(
  {
    id: fc.oneof(fc.string({ maxLength: 3 }), fc.constant(undefined)),
    type: fc.constantFrom(...TYPES),
    title: fc.oneof(fc.string(), fc.integer()),
    data: fc.array(fc.oneof(row, fc.anything({ maxDepth: 1 })), { maxLength: 30 }),
    fields: fc.anything({ maxDepth: 2 }),
    reference_lines: fc.array(fc.record({ metric: fc.constantFrom("value", "dscr"), value: cell })),
  },
  { requiredKeys: [] },
);

test("any visual list normalises and draws", () => {
  fc.assert(
    fc.property(
      fc.oneof(
        fc.array(fc.oneof(entry, fc.anything({ maxDepth: 2 })), { maxLength: 12 }),
        fc.anything(),
      ),
      (list) => {
        const blocks = normalizeVisualBlocks(list);
        expect(blocks.length).toBeLessThanOrEqual(8);
        expect(new Set(blocks.map((block) => block.id)).size).toBe(blocks.length);
        render(<VisualGallery blocks={blocks} />).unmount();
      },
    ),
    { numRuns: 80 },
  );
}, 30_000);
