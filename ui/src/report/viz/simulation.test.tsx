import { render, screen } from "@testing-library/react";
import { describe, expect, test } from "vitest";
import { SimulationSpectacle } from "./SimulationSpectacle";
import { distributionBars, formatMetricValue, validSeries } from "./simulation";

const spec = { spec_version: 1, intent: "stream" };

describe("SimulationSpectacle", () => {
  test("without data and without a spec it waits", () => {
    const { container } = render(<SimulationSpectacle name="Cash runway" />);
    const card = screen.getByRole("region", { name: "Cash runway simulation visualization" });
    expect(card).toHaveAttribute("data-status", "pending");
    expect(card).toHaveAttribute("data-kind", "pending");
    expect(container.querySelector(".simulation-spectacle-label")?.textContent).toBe(
      "Runtime visualization pending",
    );
    expect(container.querySelector(".simulation-spectacle-pending")?.textContent).toBe(
      "Waiting for simulation outputs...",
    );
  });

  test("an error shows its box and the chart view, but no metrics", () => {
    const data = { kind: "error", error: "Model diverged", metrics: [{ name: "runs", value: 3 }] };
    const { container } = render(<SimulationSpectacle data={data} spec={spec} specData={"a\nb"} />);
    expect(container.querySelector(".simulation-spectacle-error")?.textContent).toBe(
      "Model diverged",
    );
    expect(container.querySelector(".viz-stream")?.textContent).toBe("a\nb");
    expect(container.querySelector(".simulation-spectacle-metrics")).toBeNull();
    expect(container.querySelector(".simulation-spectacle-pending")).toBeNull();
  });

  test("a spec alone is drawn with kind spec", () => {
    const { container } = render(<SimulationSpectacle status="running" spec={spec} specData="x" />);
    const card = container.querySelector(".simulation-spectacle")!;
    expect(card).toHaveAttribute("data-kind", "spec");
    expect(card).toHaveAttribute("data-status", "running");
    expect(container.querySelector(".viz-frame.mode-theory")).not.toBeNull();
  });

  test("a path ensemble: axes, one polyline per valid series, mean marked, delays capped", () => {
    const line = (id: string, role: string, ys: number[]) => ({
      id,
      role,
      points: ys.map((y, x) => ({ x, y })),
    });
    const series = [
      line("mean", "mean", [0, 10]),
      ...Array.from({ length: 20 }, (_, i) => line(`s${i}`, "sample", [i % 3, 5])),
      { id: "short", points: [{ x: 0, y: 1 }] },
    ];
    const data = {
      kind: "path_ensemble",
      title: "Cash paths",
      status: "ready",
      label: "2,000 monthly paths",
      series,
      y_label: "Cash ($)",
      metrics: [{ name: "p50_cash", value: 1234.6 }],
    };
    const { container } = render(<SimulationSpectacle name="ignored" data={data} />);
    const svg = screen.getByRole("img", { name: "Cash paths path ensemble" });
    const lines = svg.querySelectorAll("polyline");
    expect(lines).toHaveLength(21);
    expect(lines[0].getAttribute("class")).toBe("is-mean");
    expect(lines[0].getAttribute("points")).toBe("34.0,196.0 486.0,24.0");
    expect(lines[1].getAttribute("class")).toBe("is-sample");
    expect(lines[20].style.animationDelay).toBe("630ms");
    expect(lines[3].style.animationDelay).toBe("105ms");
    expect([...svg.querySelectorAll("text")].map((t) => t.textContent)).toEqual([
      "Step",
      "Cash ($)",
    ]);
    expect(container.querySelector("dt")?.textContent).toBe("p50 cash");
    expect(container.querySelector(".simulation-spectacle-label")?.textContent).toBe(
      "2,000 monthly paths",
    );
    expect(container.querySelector(".simulation-spectacle")).toHaveAttribute(
      "data-kind",
      "path_ensemble",
    );
  });

  test("a distribution: a hundred values give ten bins", () => {
    const values = Array.from({ length: 100 }, (_, i) => i);
    render(<SimulationSpectacle data={{ kind: "distribution", values, x_label: "NPV" }} />);
    const svg = screen.getByRole("img", { name: "Simulation distribution" });
    const bars = svg.querySelectorAll("rect");
    expect(bars).toHaveLength(10);
    expect(bars[0].getAttribute("x")).toBe("36");
    expect(Number(bars[0].getAttribute("width"))).toBeCloseTo(41.2);
    expect(bars[0].getAttribute("y")).toBe("24");
    expect(svg.querySelector("text")?.textContent).toBe("NPV");
  });
});

test("distribution bins: at least six, at most eighteen, one when empty", () => {
  expect(distributionBars([1, 2])).toHaveLength(6);
  expect(distributionBars(Array.from({ length: 1000 }, (_, i) => i))).toHaveLength(18);
  expect(distributionBars(undefined)).toHaveLength(1);
  expect(distributionBars([5, "6", Number.NaN]).map((bar) => bar.count)).toEqual([
    0, 0, 0, 1, 0, 0,
  ]);
});

test("validSeries keeps finite points and names unnamed series", () => {
  expect(
    validSeries([
      {
        points: [
          { x: 0, y: 1 },
          { x: "1", y: 2 },
          { x: 2, y: 3 },
        ],
      },
      { id: "b", points: "no" },
      null,
    ]),
  ).toEqual([
    {
      id: "series-0",
      role: undefined,
      points: [
        { x: 0, y: 1 },
        { x: 2, y: 3 },
      ],
    },
  ]);
  expect(validSeries({})).toEqual([]);
});

test.each<[unknown, string]>([
  [1234.6, "1,235"],
  [12.3456, "12.35"],
  [0.12345, "0.123"],
  [-2500.4, "-2,500"],
  [Number.POSITIVE_INFINITY, "n/a"],
  [undefined, "n/a"],
  [null, "n/a"],
  ["12%", "12%"],
  [{ p: 1 }, '{"p":1}'],
  [true, "true"],
])("formatMetricValue(%j) is %j", (value, text) => {
  expect(formatMetricValue(value, "en-US")).toBe(text);
});
