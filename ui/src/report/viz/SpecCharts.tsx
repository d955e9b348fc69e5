// The nine spec chart kinds. Each draws one spec in the 320 × 150 system and takes the
// colour of the surrounding mode accent through `currentColor`.

import type { ReactNode } from "react";
import {
  axisLabel,
  isRecord,
  labelField,
  ownField,
  resolveBoundData,
  specRows,
  toPoints,
  type ChartPoint,
  type RenderContext,
  type Row,
  type VisualizationSpec,
} from "./binding";
import {
  barRects,
  boxPlot,
  diagramNodes,
  flowNodes,
  heatmapCells,
  histogramBins,
  matrixCells,
  plotPoints,
  polylinePoints,
  treeNodes,
} from "./specGeometry";

export interface SpecChartProps {
  readonly spec: VisualizationSpec;
  readonly context: RenderContext;
  readonly mode: string;
}

const axisOf = (spec: VisualizationSpec, axis: "x_axis" | "y_axis") =>
  isRecord(spec.graph) ? spec.graph[axis] : undefined;

const fieldOf = (spec: VisualizationSpec, axis: "x_axis" | "y_axis") =>
  ownField(axisOf(spec, axis), "field");

/** Values as "label: value" lines, so a chart's numbers are reachable as text. */
function describePoints(points: readonly ChartPoint[]): string {
  return points.map((point) => `${point.label}: ${point.value}`).join("; ");
}

function SpecSvg({
  kind,
  mode,
  label,
  description,
  below,
  top,
  belowY = 146,
  children,
}: {
  kind: string;
  mode: string;
  label: string;
  description?: string;
  below?: string;
  top?: string;
  belowY?: number;
  children: ReactNode;
}) {
  return (
    <svg
      className={`viz-svg viz-${kind} mode-${mode}`}
      viewBox="0 0 320 150"
      role="img"
      aria-label={label}
    >
      {description && <desc>{description}</desc>}
      {children}
      {below !== undefined && (
        <text className="viz-caption" x={160} y={belowY}>
          {below}
        </text>
      )}
      {top !== undefined && (
        <text className="viz-caption viz-caption-top" x={4} y={14}>
          {top}
        </text>
      )}
    </svg>
  );
}

function graphPoints({ spec, context }: SpecChartProps): ChartPoint[] {
  return toPoints(spec.graph, specRows(spec, context));
}

export function SpecBarChart(props: SpecChartProps) {
  const points = graphPoints(props);
  const x = axisLabel(axisOf(props.spec, "x_axis"), "category");
  const y = axisLabel(axisOf(props.spec, "y_axis"), "value");
  return (
    <SpecSvg
      kind="bar"
      mode={props.mode}
      label={`Bar chart of ${y} by ${x}`}
      description={describePoints(points)}
      below={x}
      top={y}
    >
      {barRects(points).map((rect, index) => (
        <rect
          key={index}
          x={rect.x}
          y={rect.y}
          width={rect.width}
          height={rect.height}
          fill="currentColor"
        >
          <title>{`${points[index].label}: ${points[index].value}`}</title>
        </rect>
      ))}
    </SpecSvg>
  );
}

function PointChart({ kind, ...props }: SpecChartProps & { kind: "line" | "scatter" }) {
  const points = graphPoints(props);
  const placed = plotPoints(points);
  const x = axisLabel(axisOf(props.spec, "x_axis"), "x");
  const y = axisLabel(axisOf(props.spec, "y_axis"), "y");
  return (
    <SpecSvg
      kind={kind}
      mode={props.mode}
      label={`${kind === "line" ? "Line" : "Scatter"} chart of ${y} by ${x}`}
      description={describePoints(points)}
      below={x}
      top={y}
    >
      {kind === "line" && (
        <polyline
          points={polylinePoints(placed)}
          fill="none"
          stroke="currentColor"
          strokeWidth={2}
        />
      )}
      {placed.map((point, index) => (
        <circle
          key={index}
          cx={point.x}
          cy={point.y}
          r={kind === "line" ? 2.5 : 3}
          fill="currentColor"
        />
      ))}
    </SpecSvg>
  );
}

export const SpecLineChart = (props: SpecChartProps) => <PointChart kind="line" {...props} />;
export const SpecScatterChart = (props: SpecChartProps) => <PointChart kind="scatter" {...props} />;

export function SpecHistogram({ spec, context, mode }: SpecChartProps) {
  const { counts, rects } = histogramBins(specRows(spec, context), fieldOf(spec, "x_axis"));
  const caption = axisLabel(axisOf(spec, "x_axis"), "distribution");
  return (
    <SpecSvg
      kind="hist"
      mode={mode}
      label={`Histogram of ${caption}`}
      description={`Counts per bin: ${counts.join(", ")}`}
      below={caption}
    >
      {rects.map((rect, index) => (
        <rect
          key={index}
          x={rect.x}
          y={rect.y}
          width={rect.width}
          height={rect.height}
          fill="currentColor"
        />
      ))}
    </SpecSvg>
  );
}

export function SpecBoxPlot({ spec, context, mode }: SpecChartProps) {
  const { whisker, box, median } = boxPlot(specRows(spec, context), fieldOf(spec, "y_axis"));
  const caption = axisLabel(axisOf(spec, "y_axis"), "range");
  return (
    <SpecSvg kind="box" mode={mode} label={`Box plot of ${caption}`} below={caption} belowY={144}>
      <line x1={whisker.x1} x2={whisker.x2} y1={whisker.y} y2={whisker.y} stroke="currentColor" />
      <rect
        x={box.x}
        y={box.y}
        width={box.width}
        height={box.height}
        fill="currentColor"
        fillOpacity={0.25}
        stroke="currentColor"
      />
      <line
        x1={median.x}
        x2={median.x}
        y1={median.y1}
        y2={median.y2}
        stroke="currentColor"
        strokeWidth={2}
      />
    </SpecSvg>
  );
}

export function SpecHeatmap({ spec, context, mode }: SpecChartProps) {
  const cells = heatmapCells(specRows(spec, context), fieldOf(spec, "y_axis"));
  const caption = axisLabel(axisOf(spec, "y_axis"), "heat");
  return (
    <SpecSvg kind="heatmap" mode={mode} label={`Heatmap of ${caption}`} below={caption}>
      {cells.map((cell, index) => (
        <rect
          key={index}
          x={cell.x}
          y={cell.y}
          width={cell.width}
          height={cell.height}
          fill="currentColor"
          opacity={cell.opacity}
        />
      ))}
    </SpecSvg>
  );
}

const diagramOf = (spec: VisualizationSpec) =>
  isRecord(spec.diagram) ? spec.diagram.nodes : undefined;
const MATRIX_PLACEHOLDERS = [{}, {}, {}];
const TREE_PLACEHOLDERS = [{ id: "root", label: "root" }];
const FLOW_PLACEHOLDERS = [
  { id: "start", label: "start" },
  { id: "end", label: "end" },
];

export function SpecMatrix({ spec, mode }: SpecChartProps) {
  const nodes = diagramNodes(diagramOf(spec), MATRIX_PLACEHOLDERS);
  return (
    <SpecSvg kind="matrix" mode={mode} label={`Matrix of ${Math.min(5, nodes.length)} nodes`}>
      {matrixCells(nodes.length).map((cell, index) => (
        <rect
          key={index}
          x={cell.x}
          y={cell.y}
          width={cell.width}
          height={cell.height}
          fill="currentColor"
          opacity={cell.opacity}
        />
      ))}
    </SpecSvg>
  );
}

export function SpecTree({ spec, mode }: SpecChartProps) {
  const nodes = treeNodes(diagramNodes(diagramOf(spec), TREE_PLACEHOLDERS));
  return (
    <SpecSvg
      kind="tree"
      mode={mode}
      label={`Tree of ${nodes.length} nodes`}
      description={nodes.map((node) => node.label).join(", ")}
    >
      {nodes.slice(1).map((node, index) => (
        <line
          key={`l${index}`}
          x1={160}
          y1={34}
          x2={node.x}
          y2={node.y - 10}
          stroke="currentColor"
        />
      ))}
      {nodes.map((node, index) => (
        <g key={index}>
          <circle
            cx={node.x}
            cy={node.y}
            r={10}
            fill="currentColor"
            fillOpacity={0.3}
            stroke="currentColor"
          />
          <text x={node.x} y={node.y + 24}>
            {node.label}
          </text>
        </g>
      ))}
    </SpecSvg>
  );
}

export function SpecFlow({ spec, mode }: SpecChartProps) {
  const nodes = flowNodes(diagramNodes(diagramOf(spec), FLOW_PLACEHOLDERS));
  return (
    <SpecSvg
      kind="flow"
      mode={mode}
      label={`Flow of ${nodes.length} steps`}
      description={nodes.map((node) => node.label).join(" → ")}
    >
      {nodes.slice(1).map((node, index) => (
        <line
          key={`l${index}`}
          x1={nodes[index].x + 24}
          y1={75}
          x2={node.x - 24}
          y2={75}
          stroke="currentColor"
        />
      ))}
      {nodes.map((node, index) => (
        <g key={index}>
          <rect
            x={node.x - 24}
            y={57}
            width={48}
            height={36}
            rx={4}
            fill="currentColor"
            fillOpacity={0.2}
            stroke="currentColor"
          />
          <text x={node.x} y={109}>
            {node.label}
          </text>
        </g>
      ))}
    </SpecSvg>
  );
}

interface TableColumn {
  readonly key: string;
  readonly heading: string;
}

export function specTableColumns(spec: VisualizationSpec, rows: readonly Row[]): TableColumn[] {
  const declared = isRecord(spec.table) ? spec.table.columns : undefined;
  if (Array.isArray(declared) && declared.length > 0) {
    return declared.map((column, index) => {
      const field = ownField(column, "field");
      const label = ownField(column, "label");
      return {
        key: typeof field === "string" ? field : `col-${index}`,
        heading:
          typeof label === "string"
            ? label
            : field !== undefined && field !== null
              ? String(field)
              : `Column ${index + 1}`,
      };
    });
  }
  const first = rows[0];
  return first
    ? Object.keys(first)
        .slice(0, 4)
        .map((key) => ({ key, heading: key }))
    : [];
}

export function SpecTable({ spec, context, mode }: SpecChartProps) {
  const rows = specRows(spec, context).slice(0, 8);
  const columns = specTableColumns(spec, rows);
  return (
    <table className={`viz-table mode-${mode}`}>
      <thead>
        <tr>
          {columns.map((column, index) => (
            <th key={index} scope="col">
              {column.heading}
            </th>
          ))}
        </tr>
      </thead>
      <tbody>
        {rows.map((row, rowIndex) => (
          <tr key={rowIndex}>
            {columns.map((column, index) => (
              <td key={index}>{labelField(row, column.key, "")}</td>
            ))}
          </tr>
        ))}
      </tbody>
    </table>
  );
}

const asText = (value: unknown) =>
  typeof value === "object" && value !== null ? JSON.stringify(value) : String(value);

/** The last 24 words (shape "tokens") or lines of the bound value. */
export function streamText(spec: VisualizationSpec, context: RenderContext): string {
  const tokens = isRecord(spec.stream) && spec.stream.shape === "tokens";
  const value = resolveBoundData(spec, context);
  const pieces = Array.isArray(value)
    ? value.map(asText)
    : (value ? asText(value) : "").split(tokens ? /\s+/ : /[\r\n]+/);
  return pieces
    .filter((piece) => piece !== "")
    .slice(-24)
    .join(tokens ? " " : "\n");
}

export function SpecStream({ spec, context, mode }: SpecChartProps) {
  return <pre className={`viz-stream mode-${mode}`}>{streamText(spec, context)}</pre>;
}
