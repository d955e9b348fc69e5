import { act, render } from "@testing-library/react";
import { afterEach, describe, expect, test, vi } from "vitest";
import type { RenderContext, VisualizationSpec } from "./binding";
import { recordSpec, renderVisualizationSpec } from "./renderVisualizationSpec";

const draw = (spec: VisualizationSpec | undefined, context: RenderContext = {}) =>
  render(<>{renderVisualizationSpec(spec, context)}</>).container;

const numbers = (elements: NodeListOf<Element>, attribute: string) =>
  [...elements].map((element) => Number(element.getAttribute(attribute)));

const graph = (
  kind: string,
  data: unknown,
  extra: object = {},
): [VisualizationSpec, RenderContext] => [
  { spec_version: 1, intent: "graph", artifact_id: "art-1", graph: { kind, ...extra } },
  { data },
];

describe("the version rule", () => {
  afterEach(() => vi.restoreAllMocks());

  test("an unknown version draws nothing and warns once per version", () => {
    const warn = vi.spyOn(console, "warn").mockImplementation(() => {});
    const spec = { spec_version: 2, intent: "stream" };
    expect(draw(spec).innerHTML).toBe("");
    expect(draw(spec).innerHTML).toBe("");
    expect(warn).toHaveBeenCalledTimes(1);
    expect(warn).toHaveBeenCalledWith(
      "[viz] Unknown VisualizationSpec version 2; skipping render.",
    );
    expect(draw({ spec_version: "1", intent: "stream" }).innerHTML).toBe("");
    expect(warn).toHaveBeenLastCalledWith(
      "[viz] Unknown VisualizationSpec version 1; skipping render.",
    );
    expect(warn).toHaveBeenCalledTimes(2);
  });

  test("a record's own version replaces the description's", () => {
    const warn = vi.spyOn(console, "warn").mockImplementation(() => {});
    const spec = recordSpec({
      visualization_spec: { spec_version: 1, intent: "stream" },
      visualization_spec_version: 3,
    });
    expect(spec?.spec_version).toBe(3);
    expect(draw(spec).innerHTML).toBe("");
    expect(warn).toHaveBeenCalledTimes(1);
    expect(recordSpec({ visualization_spec: { spec_version: 1 } })?.spec_version).toBe(1);
    expect(recordSpec({})).toBeUndefined();
  });

  test("no spec, intent none, an unknown intent or kind draw nothing, not even a frame", () => {
    expect(draw(undefined).innerHTML).toBe("");
    expect(draw({ spec_version: 1, intent: "none" }).innerHTML).toBe("");
    expect(draw({ spec_version: 1, intent: "video" }).innerHTML).toBe("");
    expect(draw(...graph("pie", [1])).innerHTML).toBe("");
    expect(
      draw({ spec_version: 1, intent: "diagram", diagram: { kind: "constructor" } }).innerHTML,
    ).toBe("");
  });
});

describe("VizFrame", () => {
  test("carries mode and artifact, and pauses the chart while offscreen", () => {
    let report: (visible: boolean) => void = () => {};
    const disconnect = vi.fn();
    vi.stubGlobal(
      "IntersectionObserver",
      class {
        constructor(callback: (entries: { isIntersecting: boolean }[]) => void) {
          report = (visible) => callback([{ isIntersecting: visible }]);
        }
        observe() {}
        disconnect = disconnect;
      },
    );
    const { container, unmount } = render(<>{renderVisualizationSpec(...graph("bar", [1, 2]))}</>);
    const frame = container.querySelector(".viz-frame")!;
    expect(frame.className).toBe("viz-frame mode-theory");
    expect(frame).toHaveAttribute("data-artifact-id", "art-1");
    expect(frame.querySelector("svg")).not.toBeNull();
    act(() => report(false));
    expect(frame.querySelector("svg")).toBeNull();
    expect(frame.textContent).toBe("visualization paused offscreen");
    act(() => report(true));
    expect(frame.querySelector("svg")).not.toBeNull();
    unmount();
    expect(disconnect).toHaveBeenCalled();
    vi.unstubAllGlobals();
  });

  test("the mode comes from the context", () => {
    const [spec] = graph("bar", []);
    const container = draw(spec, { mode: "practicality", data: [1] });
    expect(container.querySelector(".viz-frame")?.className).toBe("viz-frame mode-practicality");
    expect(container.querySelector("svg")?.getAttribute("class")).toBe(
      "viz-svg viz-bar mode-practicality",
    );
  });
});

describe("graph kinds", () => {
  test("bar: slots, widths, heights on a range that includes zero", () => {
    const container = draw(...graph("bar", [10, 5, -5], { x_axis: { label: "Option" } }));
    const bars = container.querySelectorAll("rect");
    // slot 272/3, width 0.66 × slot; range −5 to 10 maps 10 to height 102 and 0 to 34.
    expect(numbers(bars, "width")[0]).toBeCloseTo(59.84);
    expect(numbers(bars, "x")[0]).toBeCloseTo(24 + (90.667 - 59.84) / 2, 2);
    expect(numbers(bars, "height").map((h) => Math.round(h * 10) / 10)).toEqual([102, 68, 1]);
    expect(numbers(bars, "y")[0]).toBeCloseTo(24);
    const svg = container.querySelector("svg")!;
    expect(svg).toHaveAttribute("role", "img");
    expect(svg).toHaveAttribute("aria-label", "Bar chart of value by Option");
    expect(svg.querySelector("desc")?.textContent).toBe("1: 10; 2: 5; 3: -5");
    expect([...svg.querySelectorAll("text")].map((text) => text.textContent)).toEqual([
      "Option",
      "value",
    ]);
  });

  test("line: a polyline with one decimal and dots; scatter: only dots", () => {
    const data = [
      { x: 0, y: 0 },
      { x: 1, y: 3 },
      { x: 3, y: 1 },
    ];
    const line = draw(...graph("line", data, { x_axis: { field: "x" }, y_axis: { field: "y" } }));
    expect(line.querySelector("polyline")?.getAttribute("points")).toBe(
      "24.0,126.0 114.7,24.0 296.0,92.0",
    );
    expect(numbers(line.querySelectorAll("circle"), "r")).toEqual([2.5, 2.5, 2.5]);
    const scatter = draw(
      ...graph("scatter", data, { x_axis: { field: "x" }, y_axis: { field: "y" } }),
    );
    expect(scatter.querySelector("polyline")).toBeNull();
    expect(numbers(scatter.querySelectorAll("circle"), "cx")).toEqual([
      24, 114.66666666666666, 296,
    ]);
  });

  test("hist: ten values give four bins", () => {
    const values = [1, 1, 1, 2, 2, 3, 4, 4, 4, 4].map((v) => ({ v }));
    const container = draw(...graph("hist", values, { x_axis: { field: "v" } }));
    const bars = container.querySelectorAll("rect");
    expect(bars).toHaveLength(4);
    expect(numbers(bars, "x")).toEqual([26, 94, 162, 230]);
    expect(numbers(bars, "width")).toEqual([64, 64, 64, 64]);
    expect(container.querySelector("desc")?.textContent).toBe("Counts per bin: 3, 2, 1, 4");
    expect(container.querySelector("text")?.textContent).toBe("v");
  });

  test("hist: values all equal use the range m − 1 to m + 1", () => {
    const container = draw(...graph("hist", [5, 5, 5]));
    // Three values, three bins over 4 to 6: every 5 falls in the middle bin.
    expect(container.querySelector("desc")?.textContent).toBe("Counts per bin: 0, 3, 0");
  });

  test("box: whisker, quartile box and median", () => {
    const container = draw(...graph("box", [1, 2, 3, 4, 5]));
    const [whisker, median] = container.querySelectorAll("line");
    expect(numbers(container.querySelectorAll("line"), "y1")).toEqual([75, 45]);
    expect([whisker.getAttribute("x1"), whisker.getAttribute("x2")]).toEqual(["24", "296"]);
    expect(median.getAttribute("x1")).toBe("160");
    const box = container.querySelector("rect")!;
    expect([
      box.getAttribute("x"),
      box.getAttribute("width"),
      box.getAttribute("y"),
      box.getAttribute("height"),
    ]).toEqual(["92", "136", "51", "48"]);
    expect(container.querySelector("text")?.getAttribute("y")).toBe("144");
    expect(container.querySelector("text")?.textContent).toBe("range");
  });

  test("heatmap: a square grid of cells with opacity by value", () => {
    const container = draw(
      ...graph("heatmap", [{ value: 0 }, { value: 5 }, { y: 10 }, { other: 1 }]),
    );
    const cells = container.querySelectorAll("rect");
    expect(numbers(cells, "x")).toEqual([24, 75, 24, 75]);
    expect(numbers(cells, "y")).toEqual([24, 24, 75, 75]);
    expect(numbers(cells, "width")).toEqual([49, 49, 49, 49]);
    expect(numbers(cells, "opacity").map((o) => Math.round(o * 1000) / 1000)).toEqual([
      0.18, 0.54, 0.9, 0.468,
    ]);
  });
});

describe("diagram kinds", () => {
  const diagram = (kind: string, nodes?: unknown): VisualizationSpec => ({
    spec_version: 1,
    intent: "diagram",
    diagram: { kind, nodes },
  });

  test("tree: levels of three and four columns", () => {
    const nodes = Array.from({ length: 8 }, (_, k) => ({ id: `n${k}` }));
    const container = draw(diagram("tree", nodes));
    const circles = container.querySelectorAll("circle");
    expect(numbers(circles, "cx")).toEqual([50, 122, 194, 266, 50, 122, 194, 266]);
    expect(numbers(circles, "cy")).toEqual([28, 72, 72, 72, 116, 116, 116, 160]);
    const lines = container.querySelectorAll("line");
    expect(lines).toHaveLength(7);
    expect([
      lines[0].getAttribute("x1"),
      lines[0].getAttribute("y1"),
      lines[0].getAttribute("y2"),
    ]).toEqual(["160", "34", "62"]);
    expect(container.querySelector("text")?.textContent).toBe("n0");
  });

  test("tree without nodes draws one root", () => {
    const container = draw(diagram("tree"));
    expect(container.querySelectorAll("circle")).toHaveLength(1);
    expect(container.querySelector("text")?.textContent).toBe("root");
  });

  test("flow: evenly stepped boxes joined by lines", () => {
    const container = draw(diagram("flow", [{ label: "Pilot" }, { id: "scale" }, {}, {}]));
    expect(numbers(container.querySelectorAll("rect"), "x")).toEqual([16, 96, 176, 256]);
    const lines = container.querySelectorAll("line");
    expect([lines[0].getAttribute("x1"), lines[0].getAttribute("x2")]).toEqual(["64", "96"]);
    expect([...container.querySelectorAll("text")].map((t) => t.textContent)).toEqual([
      "Pilot",
      "scale",
      "2",
      "3",
    ]);
  });

  test.each(["flow", "tree"])(
    "%s: a hole in the node list is a node named by its place",
    (kind) => {
      // eslint-disable-next-line no-sparse-arrays
      const container = draw(diagram(kind, [{ label: "Pilot" }, , { id: "scale" }]));
      expect([...container.querySelectorAll("text")].map((t) => t.textContent)).toEqual([
        "Pilot",
        "1",
        "scale",
      ]);
      expect(container.querySelectorAll("line")).toHaveLength(2);
    },
  );

  test("flow without nodes is start and end", () => {
    expect([...draw(diagram("flow")).querySelectorAll("text")].map((t) => t.textContent)).toEqual([
      "start",
      "end",
    ]);
  });

  test("matrix: n × n cells, at most five, the diagonal stronger", () => {
    const container = draw(diagram("matrix", [1, 2]));
    const cells = container.querySelectorAll("rect");
    expect(numbers(cells, "width")).toEqual([49, 49, 49, 49]);
    expect(numbers(cells, "opacity")).toEqual([0.75, 0.22, 0.22, 0.75]);
    expect(draw(diagram("matrix", Array(9).fill({}))).querySelectorAll("rect")).toHaveLength(25);
    expect(draw(diagram("matrix")).querySelectorAll("rect")).toHaveLength(9);
  });
});

describe("table and stream", () => {
  test("table: declared columns with their fallbacks, at most eight rows", () => {
    const spec: VisualizationSpec = {
      spec_version: 1,
      intent: "table",
      table: { columns: [{ field: "name", label: "Unit" }, { field: 3 }, {}] },
    };
    const rows = Array.from({ length: 10 }, (_, i) => ({ name: `u${i}` }));
    const container = draw(spec, { data: rows, mode: "practicality" });
    const table = container.querySelector("table")!;
    expect(table.className).toBe("viz-table mode-practicality");
    expect([...table.querySelectorAll("th")].map((th) => th.textContent)).toEqual([
      "Unit",
      "3",
      "Column 3",
    ]);
    expect(table.querySelectorAll("tbody tr")).toHaveLength(8);
    expect(table.querySelector("td")?.textContent).toBe("u0");
  });

  test("table without columns uses the first four fields of the first row", () => {
    const spec: VisualizationSpec = { spec_version: 1, intent: "table" };
    const container = draw(spec, { data: [{ a: 1, b: "x", c: 3, d: 4, e: 5 }] });
    expect([...container.querySelectorAll("th")].map((th) => th.textContent)).toEqual([
      "a",
      "b",
      "c",
      "d",
    ]);
    expect([...container.querySelectorAll("td")].map((td) => td.textContent)).toEqual([
      "1",
      "x",
      "3",
      "4",
    ]);
  });

  test("stream: the last 24 tokens or lines", () => {
    const words = Array.from({ length: 30 }, (_, i) => `w${i}`).join(" ");
    const tokens = draw(
      { spec_version: 1, intent: "stream", stream: { shape: "tokens" } },
      { data: words },
    );
    expect(tokens.querySelector("pre")?.textContent).toBe(words.split(" ").slice(6).join(" "));
    expect(tokens.querySelector("pre")?.className).toBe("viz-stream mode-theory");
    const lines = draw({ spec_version: 1, intent: "stream" }, { data: "a b\n\n\nc" });
    expect(lines.querySelector("pre")?.textContent).toBe("a b\nc");
    const list = draw({ spec_version: 1, intent: "stream" }, { data: ["x", 2, ""] });
    expect(list.querySelector("pre")?.textContent).toBe("x\n2");
    for (const empty of [0, false, undefined]) {
      expect(
        draw({ spec_version: 1, intent: "stream" }, { data: empty }).querySelector("pre")
          ?.textContent,
      ).toBe("");
    }
  });
});
