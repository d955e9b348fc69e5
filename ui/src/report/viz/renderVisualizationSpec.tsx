// Draws a versioned visualization spec: the version rule, the chart chosen by intent and
// kind, and the frame that pauses it offscreen.

import type { ComponentType, ReactNode } from "react";
import { isRecord, type RenderContext, type VisualizationSpec } from "./binding";
import {
  SpecBarChart,
  SpecBoxPlot,
  SpecFlow,
  SpecHeatmap,
  SpecHistogram,
  SpecLineChart,
  SpecMatrix,
  SpecScatterChart,
  SpecStream,
  SpecTable,
  SpecTree,
  type SpecChartProps,
} from "./SpecCharts";
import { VizFrame } from "./VizFrame";
import "./viz.css";

const GRAPH_CHARTS: Record<string, ComponentType<SpecChartProps>> = {
  line: SpecLineChart,
  scatter: SpecScatterChart,
  bar: SpecBarChart,
  hist: SpecHistogram,
  box: SpecBoxPlot,
  heatmap: SpecHeatmap,
};

const DIAGRAM_CHARTS: Record<string, ComponentType<SpecChartProps>> = {
  tree: SpecTree,
  flow: SpecFlow,
  matrix: SpecMatrix,
};

const warnedVersions = new Set<string>();

/** Writes the unknown-version warning once per distinct version for the life of the page. */
function warnUnknownVersion(version: unknown): void {
  const key = `${typeof version}:${String(version)}`;
  if (warnedVersions.has(key)) return;
  warnedVersions.add(key);
  console.warn(`[viz] Unknown VisualizationSpec version ${String(version)}; skipping render.`);
}

function pick(table: Record<string, ComponentType<SpecChartProps>>, kind: unknown) {
  return typeof kind === "string" && Object.hasOwn(table, kind) ? table[kind] : undefined;
}

function chartFor(spec: VisualizationSpec): ComponentType<SpecChartProps> | undefined {
  switch (spec.intent) {
    case "graph":
      return pick(GRAPH_CHARTS, isRecord(spec.graph) ? spec.graph.kind : undefined);
    case "diagram":
      return pick(DIAGRAM_CHARTS, isRecord(spec.diagram) ? spec.diagram.kind : undefined);
    case "table":
      return SpecTable;
    case "stream":
      return SpecStream;
    default:
      return undefined;
  }
}

/** The chart description a stored record carries, with the record's version when that one is set and differs. */
export function recordSpec(record: unknown): VisualizationSpec | undefined {
  if (!isRecord(record) || !isRecord(record.visualization_spec)) return undefined;
  const spec = record.visualization_spec as VisualizationSpec;
  const version = record.visualization_spec_version;
  if (version === undefined || version === null || version === spec.spec_version) return spec;
  return { ...spec, spec_version: version };
}

/** The chart of a spec in its frame, or nothing. */
export function renderVisualizationSpec(
  spec: VisualizationSpec | null | undefined,
  context: RenderContext = {},
): ReactNode {
  if (!isRecord(spec) || spec.intent === "none") return null;
  if (spec.spec_version !== 1) {
    warnUnknownVersion(spec.spec_version);
    return null;
  }
  const mode = typeof context.mode === "string" && context.mode !== "" ? context.mode : "theory";
  const Chart = chartFor(spec);
  if (!Chart) return null;
  const artifactId = typeof spec.artifact_id === "string" ? spec.artifact_id : "";
  return (
    <VizFrame mode={mode} artifactId={artifactId}>
      <Chart spec={spec} context={context} mode={mode} />
    </VizFrame>
  );
}
