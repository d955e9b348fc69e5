// Built-in samples of the gallery: every report chart type and spec kind, so each is seen
// in a real browser beside what the reference server sent.

import type { VisualizationSpec } from "../viz/binding";

export const SAMPLE_VISUALS: readonly unknown[] = [
  {
    id: "sample-dscr",
    type: "debt_cover",
    title: "Debt service cover by scenario",
    subtitle: "Sample: bars with a negative value and a reference line",
    fields: [
      { key: "revenue", label: "Revenue", unit: "$" },
      { key: "dscr", label: "DSCR", unit: "x" },
    ],
    reference_lines: [{ metric: "dscr", value: 1.25, label: "Covenant 1.25x" }],
    data: [
      { scenario: "Upside", dscr: 2.1 },
      { scenario: "Base", dscr: 1.4 },
      { scenario: "Downside", dscr: 0.8 },
      { scenario: "Stress", dscr: -0.3 },
    ],
  },
  {
    id: "sample-costs",
    type: "cost_composition",
    title: "Launch cost composition",
    data: [
      { label: "Hiring", value: 240_000 },
      { label: "Marketing", value: 180_000 },
      { label: "Legal", value: 60_000 },
      { label: "Office", value: 90_000 },
      { label: "Tooling", value: 30_000 },
    ],
  },
  {
    id: "sample-royalty",
    type: "royalty_timeline",
    title: "Royalty income by year",
    fields: [{ key: "value", label: "Royalty", unit: "$" }],
    data: [1, 2, 3, 4, 5, 6].map((year) => ({ year, value: 40_000 * year ** 1.3 })),
  },
  {
    id: "sample-risks",
    type: "risk_matrix",
    title: "Risk matrix",
    data: [
      { label: "Currency swings", severity: 4, likelihood: 3, mitigation: "Hedge 60 %" },
      { label: "Slow hiring", severity: 3, likelihood: 4 },
      { label: "Regulatory delay", severity: 5, likelihood: 2 },
      { label: "Churn", severity: 2, likelihood: 2 },
    ],
  },
];

const rows = [
  { month: 1, cash: 120, label: "Jan" },
  { month: 2, cash: 90, label: "Feb" },
  { month: 3, cash: 135, label: "Mar" },
  { month: 4, cash: 160, label: "Apr" },
  { month: 5, cash: 150, label: "May" },
  { month: 6, cash: 190, label: "Jun" },
];

const graph = (kind: string): VisualizationSpec => ({
  spec_version: 1,
  intent: "graph",
  artifact_id: `sample-${kind}`,
  data_binding: { source: "artifact", selector: "$.rows" },
  graph: {
    kind,
    x_axis: { field: "month", label: "Month" },
    y_axis: { field: "cash", label: "Cash ($K)" },
  },
});

export const SAMPLE_SPEC_DATA = {
  rows,
  samples: [3, 5, 4, 6, 5, 7, 8, 5, 4, 6, 5, 9, 2, 5],
  thinking:
    "Weighing the entry cost against twelve months of runway; the partner route halves the upfront spend but caps the margin at 18 %.",
};

/** The nine spec kinds with the data each is drawn from. */
export const SAMPLE_SPECS: readonly { readonly title: string; readonly spec: VisualizationSpec }[] =
  [
    { title: "Bar", spec: graph("bar") },
    { title: "Line", spec: graph("line") },
    { title: "Scatter", spec: graph("scatter") },
    {
      title: "Histogram",
      spec: {
        ...graph("hist"),
        data_binding: { selector: "$.samples" },
        graph: { kind: "hist", x_axis: { label: "Outcome" } },
      },
    },
    {
      title: "Box",
      spec: { ...graph("box"), data_binding: { selector: "$.samples" }, graph: { kind: "box" } },
    },
    {
      title: "Heatmap",
      spec: {
        ...graph("heatmap"),
        data_binding: { selector: "$.samples" },
        graph: { kind: "heatmap" },
      },
    },
    {
      title: "Tree",
      spec: {
        spec_version: 1,
        intent: "diagram",
        artifact_id: "sample-tree",
        diagram: {
          kind: "tree",
          nodes: ["Enter", "Partner", "Direct", "Acquire", "Pilot", "Scale", "Exit"].map(
            (label) => ({ id: label, label }),
          ),
        },
      },
    },
    {
      title: "Flow",
      spec: {
        spec_version: 1,
        intent: "diagram",
        artifact_id: "sample-flow",
        diagram: {
          kind: "flow",
          nodes: ["Brief", "Theory", "Merge", "Vote"].map((label) => ({ id: label, label })),
        },
      },
    },
    {
      title: "Matrix",
      spec: {
        spec_version: 1,
        intent: "diagram",
        artifact_id: "sample-matrix",
        diagram: { kind: "matrix", nodes: [{}, {}, {}, {}] },
      },
    },
    {
      title: "Table",
      spec: {
        spec_version: 1,
        intent: "table",
        artifact_id: "sample-table",
        data_binding: { selector: "$.rows" },
        table: {
          columns: [
            { field: "label", label: "Month" },
            { field: "cash", label: "Cash ($K)" },
          ],
        },
      },
    },
    {
      title: "Stream",
      spec: {
        spec_version: 1,
        intent: "stream",
        artifact_id: "sample-stream",
        stream: { shape: "tokens" },
        data_binding: { selector: "$.thinking" },
      },
    },
  ];
