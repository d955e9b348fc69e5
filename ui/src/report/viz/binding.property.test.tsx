// No spec, context or bound value makes the data binding or a spec chart fail.
import { render } from "@testing-library/react";
import fc from "fast-check";
import { expect, test, vi } from "vitest";
import { quantile, selectPath, specRows, toPoints, toRows, valueRange } from "./binding";
import { renderVisualizationSpec } from "./renderVisualizationSpec";
import { SimulationSpectacle } from "./SimulationSpectacle";

const value = fc.anything({ maxDepth: 3, withNullPrototype: true, withSparseArray: true });
const selector = fc.oneof(
  fc.string(),
  fc.constantFrom("$", "$.a.0", "a..b", "0.1", "$.__proto__.x"),
);

test("binding operations take any value", () => {
  fc.assert(
    fc.property(value, selector, value, (data, path, graph) => {
      selectPath(data, path);
      const rows = toRows(data);
      for (const row of rows) expect(typeof row).toBe("object");
      toPoints(graph as never, rows);
      specRows(
        { graph: graph as never, data_binding: { source: "analysis_event", selector: path } },
        {
          data,
          events: [data],
        },
      );
      const [lo, hi] = valueRange(Array.isArray(data) ? data : [data]);
      expect(lo).toBeLessThanOrEqual(hi); // m ± 1 can round to m for huge m
    }),
    { numRuns: 300 },
  );
  expect(quantile([], 0.5)).toBe(0);
});

const KINDS = ["line", "scatter", "bar", "hist", "box", "heatmap", "tree", "flow", "matrix"];
const INTENTS = ["graph", "diagram", "table", "stream", "none"];

test("every chart kind draws any bound data without failing", () => {
  vi.spyOn(console, "warn").mockImplementation(() => {});
  fc.assert(
    fc.property(
      fc.constantFrom(...INTENTS),
      fc.constantFrom(...KINDS),
      value,
      value,
      (intent, kind, data, nodes) => {
        const spec = {
          spec_version: 1,
          intent,
          graph: { kind, x_axis: { field: "x" }, y_axis: { field: "y" } },
          diagram: { kind, nodes },
          table: { columns: nodes },
          stream: { shape: "tokens" },
        };
        const { unmount } = render(<>{renderVisualizationSpec(spec, { data })}</>);
        unmount();
        const card = render(<SimulationSpectacle data={data} spec={spec} specData={nodes} />);
        card.unmount();
      },
    ),
    { numRuns: 60 },
  );
}, 30_000);
