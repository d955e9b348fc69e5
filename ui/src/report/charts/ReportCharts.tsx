// The report charts of the "Visual Findings" gallery, one per visual block type.

import {
  barChartGeometry,
  barLabelLines,
  labelOverhang,
  rightOverhang,
  costComposition,
  lineSeriesGeometry,
  riskDots,
  RISK_GRID,
} from "./chartGeometry";
import { formatChartValue, moneyUnit, textField, type VisualBlock } from "./visualBlocks";
import { polylinePoints } from "../viz/specGeometry";

export interface ChartProps {
  readonly block: VisualBlock;
}

/** The accessible name of a block's chart: its title, else its type. */
export function chartName(block: VisualBlock): string {
  return textField(block.title) || textField(block.type).replaceAll("_", " ") || "Chart";
}

/** A bar label in one or two lines of whole words; the full label is the element's title. */
function BarLabel({ lines, label, top }: { lines: readonly string[]; label: string; top: number }) {
  if (lines.length === 1) {
    return (
      <text className="response-chart-y-label" x={54} y={top + 15}>
        {lines[0]}
        <title>{label}</title>
      </text>
    );
  }
  return (
    <text className="response-chart-y-label" x={54} y={top + 10}>
      {lines.map((line, index) => (
        <tspan key={index} x={54} dy={index === 0 ? 0 : 10}>
          {line}
        </tspan>
      ))}
      <title>{label}</title>
    </text>
  );
}

const Empty = ({ text }: { text: string }) => <p className="response-empty">{text}</p>;

export function BarChart({ block }: ChartProps) {
  const { metric, bars, zeroX, reference } = barChartGeometry(block);
  if (bars.length === 0) return <Empty text="No chartable data found." />;
  const labels = bars.map((bar) => barLabelLines(bar.label));
  // Room for long labels and values is made beside the plot, which keeps its place and scale.
  const overhang = labelOverhang(labels);
  const beyond = rightOverhang([
    ...bars.map((bar) => ({ x: bar.valueX, text: bar.text })),
    ...(reference ? [{ x: reference.x + 4, text: reference.label, bold: true }] : []),
  ]);
  return (
    <svg
      className="response-chart response-chart-bars"
      viewBox={`${-overhang} 0 ${520 + overhang + beyond} 250`}
      role="img"
      aria-label={chartName(block)}
    >
      <line className="response-chart-axis" x1={62} y1={204} x2={492} y2={204} />
      <line className="response-chart-axis" x1={zeroX} y1={24} x2={zeroX} y2={204} />
      {reference && (
        <g className="response-chart-reference">
          <line x1={reference.x} y1={24} x2={reference.x} y2={204} />
          <text x={reference.x + 4} y={34}>
            {reference.label}
          </text>
        </g>
      )}
      {bars.map((bar, index) => (
        <g key={index} className={bar.value < 0 ? "is-negative" : undefined}>
          <BarLabel lines={labels[index]} label={bar.label} top={bar.top} />
          <rect x={bar.x} y={bar.top} width={bar.width} height={bar.height} rx={3} />
          <text className="response-chart-value" x={bar.valueX} y={bar.top + 15}>
            {bar.text}
          </text>
        </g>
      ))}
      <text className="response-chart-x-label" x={260} y={238}>
        {metric.label || metric.key}
      </text>
    </svg>
  );
}

export function CostCompositionChart({ block }: ChartProps) {
  const { items, total } = costComposition(block);
  const money = moneyUnit(block);
  if (items.length === 0) return <Empty text="No cost composition data found." />;
  return (
    <div className="response-cost-chart" role="img" aria-label={chartName(block)}>
      <div className="response-cost-total">
        Total <strong>{formatChartValue(total, money)}</strong>
      </div>
      <div className="response-cost-stack">
        {items.map((item, index) => (
          <span
            key={index}
            className="response-cost-segment"
            style={{ left: `${item.offset}%`, width: `${item.share}%` }}
            title={`${item.label}: ${formatChartValue(item.value, money)} (${item.share.toFixed(1)}%)`}
          />
        ))}
      </div>
      <ul className="response-chart-legend">
        {items.map((item, index) => (
          <li key={index}>
            <span className="response-chart-swatch" />
            {`${item.label}: ${formatChartValue(item.value, money)}`}
          </li>
        ))}
      </ul>
    </div>
  );
}

export function LineSeriesChart({ block }: ChartProps) {
  const { metric, points } = lineSeriesGeometry(block);
  if (points.length < 2) return <Empty text="No line-series data found." />;
  const last = points[points.length - 1];
  const lastText = formatChartValue(last.value, metric.unit);
  const beyond = rightOverhang([{ x: Math.min(492, last.x + 8), text: lastText }]);
  return (
    <svg
      className="response-chart response-chart-line"
      viewBox={`0 0 ${520 + beyond} 250`}
      role="img"
      aria-label={chartName(block)}
    >
      <line className="response-chart-axis" x1={62} y1={24} x2={62} y2={204} />
      <line className="response-chart-axis" x1={62} y1={204} x2={492} y2={204} />
      <polyline points={polylinePoints(points)} fill="none" />
      {points.map((point, index) => (
        <circle key={index} cx={point.x} cy={point.y} r={3} />
      ))}
      <text className="response-chart-value" x={Math.min(492, last.x + 8)} y={last.y - 6}>
        {lastText}
      </text>
      <text className="response-chart-x-label" x={260} y={238}>
        Time
      </text>
      <text className="response-chart-y-top" x={66} y={16}>
        {metric.label || metric.key}
      </text>
    </svg>
  );
}

const GRADES = [1, 2, 3, 4, 5];

export function RiskMatrixChart({ block }: ChartProps) {
  const { left, top, cell, drawn } = RISK_GRID;
  return (
    <svg
      className="response-chart response-risk-matrix-chart"
      viewBox="0 0 280 234"
      role="img"
      aria-label={chartName(block)}
    >
      {GRADES.map((_, row) =>
        GRADES.map((__, column) => (
          <rect
            key={`${row}-${column}`}
            className={`risk-cell severity-${5 - row} likelihood-${column + 1}`}
            x={left + column * cell}
            y={top + row * cell}
            width={drawn}
            height={drawn}
          />
        )),
      )}
      {riskDots(block).map((dot, index) => (
        <circle key={index} className="risk-dot" cx={dot.x} cy={dot.y} r={4.5}>
          <title>{dot.label}</title>
        </circle>
      ))}
      <text className="response-chart-y-top" x={86} y={14}>
        Severity
      </text>
      <text className="response-chart-x-label" x={171} y={226}>
        Likelihood
      </text>
      {GRADES.map((k) => (
        <text key={`c${k}`} className="response-chart-tick" x={left + (k - 0.5) * cell} y={208}>
          {k}
        </text>
      ))}
      {GRADES.map((k) => (
        <text
          key={`r${k}`}
          className="response-chart-tick is-row"
          x={76}
          y={top + (5 - k + 0.6) * cell}
        >
          {k}
        </text>
      ))}
    </svg>
  );
}

/** The chart of a block's type; any unknown type is a bar chart. */
export function VisualChart({ block }: ChartProps) {
  switch (block.type) {
    case "risk_matrix":
      return <RiskMatrixChart block={block} />;
    case "cost_composition":
      return <CostCompositionChart block={block} />;
    case "royalty_timeline":
      return <LineSeriesChart block={block} />;
    default:
      return <BarChart block={block} />;
  }
}
