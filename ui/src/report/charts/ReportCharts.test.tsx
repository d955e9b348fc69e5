import { render, screen } from "@testing-library/react";
import { describe, expect, test } from "vitest";
import { VisualGallery } from "./VisualGallery";
import { VisualChart } from "./ReportCharts";
import type { VisualBlock } from "./visualBlocks";

const draw = (block: Partial<VisualBlock>) =>
  render(<VisualChart block={{ id: "b", title: "Chart", data: [], ...block }} />).container;
const attrs = (elements: Iterable<Element>, name: string) =>
  [...elements].map((e) => Number(e.getAttribute(name)));

describe("BarChart", () => {
  test("a negative bar starts at its value and ends on the zero axis", () => {
    const container = draw({
      data: [
        { label: "Gain", value: 10 },
        { name: "Loss", value: -5 },
      ],
    });
    const svg = screen.getByRole("img", { name: "Chart" });
    expect(svg.getAttribute("class")).toBe("response-chart response-chart-bars");
    const [bottom, zero] = svg.querySelectorAll(".response-chart-axis");
    expect(bottom.getAttribute("y1")).toBe("204");
    expect(Number(zero.getAttribute("x1"))).toBeCloseTo(205.33, 2);
    const rects = container.querySelectorAll("rect");
    expect(attrs(rects, "x")[1]).toBe(62);
    expect(attrs(rects, "width")[1]).toBeCloseTo(143.33, 2);
    expect(attrs(rects, "height")).toEqual([76, 76]);
    expect(attrs(rects, "y")).toEqual([32, 122]);
    const groups = container.querySelectorAll("g");
    expect(groups[0].getAttribute("class")).toBeNull();
    expect(groups[1].getAttribute("class")).toBe("is-negative");
    expect(
      [...container.querySelectorAll(".response-chart-y-label")].map(
        (t) => t.firstChild?.textContent,
      ),
    ).toEqual(["Gain", "Loss"]);
    const values = container.querySelectorAll(".response-chart-value");
    expect(attrs(values, "x")[0]).toBe(486);
    expect(attrs(values, "y")).toEqual([47, 137]);
    expect(container.querySelector(".response-chart-x-label")?.textContent).toBe("Value");
  });

  test("eight bars at most; values written as text are dropped; fallback labels count all rows", () => {
    const data = [{ value: "12" }, ...Array.from({ length: 10 }, (_, i) => ({ value: i + 1 }))];
    const container = draw({ data });
    expect(container.querySelectorAll("rect")).toHaveLength(8);
    expect(container.querySelector(".response-chart-y-label")?.firstChild?.textContent).toBe(
      "Item 2",
    );
    expect(attrs(container.querySelectorAll("rect"), "height")[0]).toBe(12);
  });

  test("the DSCR metric with its unit and a reference line", () => {
    const container = draw({
      fields: [
        { key: "revenue", label: "Revenue", unit: "$" },
        { key: "dscr", label: "DSCR", unit: "x" },
      ],
      reference_lines: [
        { metric: "revenue", value: 9, label: "wrong" },
        { metric: "dscr", value: 1.25 },
      ],
      data: [
        { label: "Y1", dscr: 0.5, revenue: 100 },
        { label: "Y2", dscr: 2 },
      ],
    });
    const reference = container.querySelector(".response-chart-reference")!;
    // lo 0, hi 2: the reference 1.25 sits at 62 + 1.25 / 2 × 430.
    expect(Number(reference.querySelector("line")?.getAttribute("x1"))).toBeCloseTo(330.75);
    expect(reference.querySelector("text")?.textContent).toBe("1.25x");
    expect(Number(reference.querySelector("text")?.getAttribute("x"))).toBeCloseTo(334.75);
    expect(
      [...container.querySelectorAll(".response-chart-value")].map((t) => t.textContent),
    ).toEqual(["0.50x", "2.00x"]);
    expect(container.querySelector(".response-chart-x-label")?.textContent).toBe("DSCR");
  });

  test.each<[string, string[], number]>([
    ["Gain", ["Gain"], 0],
    ["Budget Realism", ["Budget", "Realism"], 0],
    ["Downside (P10)", ["Downside", "(P10)"], 0],
    ["Delivery Timeline gate", ["Delivery", "Timeline gate"], 24],
    ["Infrastructure", ["Infrastructure"], 30],
    [
      "Permits, hiring and fit-out could push the start back by two to three months",
      ["Permits, hiring and", "fit-out could push..."],
      70,
    ],
  ])("the label %j shows in whole words, with room made for it", (text, lines, overhang) => {
    const container = draw({ data: [{ label: text, value: 3 }] });
    const label = container.querySelector(".response-chart-y-label")!;
    const shown =
      lines.length === 1
        ? [label.firstChild?.textContent]
        : [...label.querySelectorAll("tspan")].map((t) => t.textContent);
    expect(shown).toEqual(lines);
    expect(label.querySelector("title")?.textContent).toBe(text);
    expect(container.querySelector("svg")?.getAttribute("viewBox")).toBe(
      `${-overhang} 0 ${520 + overhang} 250`,
    );
  });

  test("room is made right of the plot for long values and reference labels", () => {
    const wide = draw({ data: [{ label: "Year 1", value: 3202551 }] });
    // "3,202,551" starts at 486 and needs about 54 units.
    expect(wide.querySelector("svg")?.getAttribute("viewBox")).toBe("0 0 541 250");
    const marked = draw({
      data: [{ label: "A", value: 1 }],
      reference_lines: [{ value: 1, label: "Break-even threshold" }],
    });
    expect(marked.querySelector("svg")?.getAttribute("viewBox")).toBe("0 0 638 250");
  });

  test("without values it says so", () => {
    expect(draw({ data: [{ label: "x" }] }).textContent).toBe("No chartable data found.");
  });
});

describe("CostCompositionChart", () => {
  test("shares of the positive costs", () => {
    const container = draw({
      type: "cost_composition",
      data: [
        { label: "Hiring", value: 300 },
        { label: "Zero", value: 0 },
        { label: "Rent", value: 700 },
      ],
    });
    const chart = screen.getByRole("img", { name: "Chart" });
    expect(chart.className).toBe("response-cost-chart");
    expect(container.querySelector(".response-cost-total")?.textContent).toBe("Total $1K");
    const segments = [...container.querySelectorAll<HTMLElement>(".response-cost-segment")];
    expect(segments.map((s) => [s.style.left, s.style.width])).toEqual([
      ["0%", "30%"],
      ["30%", "70%"],
    ]);
    expect(segments[1].title).toBe("Rent: $700 (70.0%)");
    expect(
      [...container.querySelectorAll(".response-chart-legend li")].map((li) => li.textContent),
    ).toEqual(["Hiring: $300", "Rent: $700"]);
  });

  test("only zero or negative costs say so", () => {
    expect(
      draw({ type: "cost_composition", data: [{ value: 0 }, { value: -3 }] }).textContent,
    ).toBe("No cost composition data found.");
  });
});

describe("LineSeriesChart", () => {
  test("positions from 1 when there are no years", () => {
    const data = [1, 2, 3, 4, 5].map((v) => ({ value: v * 10 }));
    const container = draw({
      type: "royalty_timeline",
      data,
      fields: [{ key: "value", unit: "$" }],
    });
    const dots = container.querySelectorAll("circle");
    expect(attrs(dots, "cx")).toEqual([148, 234, 320, 406, 492]);
    expect(attrs(dots, "cy").map((y) => Math.round(y * 1000) / 1000)).toEqual([
      168, 132, 96, 60, 24,
    ]);
    expect(container.querySelector("polyline")?.getAttribute("points")).toBe(
      "148.0,168.0 234.0,132.0 320.0,96.0 406.0,60.0 492.0,24.0",
    );
    const value = container.querySelector(".response-chart-value")!;
    expect([value.textContent, value.getAttribute("x"), value.getAttribute("y")]).toEqual([
      "$50",
      "492",
      "18",
    ]);
    expect(container.querySelector(".response-chart-y-top")?.textContent).toBe("value");
    expect(container.querySelector(".response-chart-x-label")?.textContent).toBe("Time");
  });

  test("years are x values on a range from 0", () => {
    const container = draw({
      type: "royalty_timeline",
      data: [
        { year: 1, value: 1 },
        { year: 5, value: 2 },
      ],
    });
    expect(attrs(container.querySelectorAll("circle"), "cx")).toEqual([148, 492]);
  });

  test("one point says so", () => {
    expect(
      draw({ type: "royalty_timeline", data: [{ value: 1 }, { value: "2" }] }).textContent,
    ).toBe("No line-series data found.");
  });
});

describe("RiskMatrixChart", () => {
  test("a 5 × 5 grid and dots by rounded severity and likelihood", () => {
    const container = draw({
      type: "risk_matrix",
      data: [
        { label: "FX", severity: 4.6, likelihood: 2 },
        { name: "Churn", severity: "High", likelihood: 0 },
        { severity: 9, likelihood: 2.5 },
      ],
    });
    const cells = container.querySelectorAll(".risk-cell");
    expect(cells).toHaveLength(25);
    expect(cells[0].getAttribute("class")).toBe("risk-cell severity-5 likelihood-1");
    expect([
      cells[6].getAttribute("x"),
      cells[6].getAttribute("y"),
      cells[6].getAttribute("width"),
    ]).toEqual(["120", "58", "32"]);
    const dots = container.querySelectorAll(".risk-dot");
    expect(attrs(dots, "cx")).toEqual([137, 103, 171]);
    expect(attrs(dots, "cy")).toEqual([41, 177, 41]);
    expect([...dots].map((d) => d.textContent)).toEqual(["FX", "Churn", "Risk"]);
    const ticks = [...container.querySelectorAll(".response-chart-tick")];
    expect(ticks.slice(0, 5).map((t) => Number(t.getAttribute("x")))).toEqual([
      103, 137, 171, 205, 239,
    ]);
    expect(Number(ticks[5].getAttribute("y"))).toBeCloseTo(24 + 4.6 * 34);
  });

  test("without risks only the grid is drawn", () => {
    const container = draw({ type: "risk_matrix", data: [] });
    expect(container.querySelectorAll(".risk-cell")).toHaveLength(25);
    expect(container.querySelectorAll(".risk-dot")).toHaveLength(0);
  });
});

describe("VisualGallery", () => {
  test("without blocks it says so", () => {
    const { container } = render(<VisualGallery blocks={[]} />);
    expect(container.innerHTML).toBe(
      '<p class="response-empty">No typed visual data was emitted for this response.</p>',
    );
  });

  test("a card per block with title, subtitle, badge, chart and a closed data table", () => {
    const blocks: VisualBlock[] = [
      {
        id: "r",
        type: "risk_matrix",
        title: "Risk map",
        subtitle: "Severity by likelihood",
        data: [
          { risk_name: "FX", severity: 3, likelihood: 2, mitigation: "hedge", extra: { a: 1 } },
        ],
      },
      { id: "c", type: "cost_composition", title: "Costs", data: [{ value: 0 }] },
    ];
    const { container } = render(<VisualGallery blocks={blocks} />);
    const cards = container.querySelectorAll(".response-visual-gallery > section");
    expect([...cards].map((card) => card.className)).toEqual([
      "response-visual-card visual-risk_matrix",
      "response-visual-card visual-cost_composition",
    ]);
    expect(cards[0].querySelector("h4")?.textContent).toBe("Risk map");
    expect(cards[0].querySelector("header p")?.textContent).toBe("Severity by likelihood");
    expect(cards[0].querySelector(".response-visual-badge")?.textContent).toBe("risk matrix");
    expect(cards[1].querySelector("header p")).toBeNull();
    const details = cards[0].querySelector("details.response-visual-raw") as HTMLDetailsElement;
    expect(details.open).toBe(false);
    expect(details.querySelector("summary")?.textContent).toBe("Data table");
    const table = details.querySelector("table.response-table.response-visual-data-table")!;
    expect([...table.querySelectorAll("th")].map((th) => th.textContent)).toEqual([
      "severity",
      "likelihood",
      "mitigation",
      "risk name",
      "extra",
    ]);
    expect([...table.querySelectorAll("td")].map((td) => td.textContent)).toEqual([
      "3",
      "2",
      "hedge",
      "FX",
      '{"a":1}',
    ]);
  });

  test("a block with only non-object rows has no raw data", () => {
    const { container } = render(
      <VisualGallery blocks={[{ id: "x", title: "T", data: [1, 2] }]} />,
    );
    expect(container.querySelector(".response-visual-raw .response-empty")?.textContent).toBe(
      "No raw data available.",
    );
  });
});
