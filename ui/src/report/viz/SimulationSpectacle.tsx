import type { ReactNode } from "react";
import { isRecord, ownField, type VisualizationSpec } from "./binding";
import { renderVisualizationSpec } from "./renderVisualizationSpec";
import {
  dataText,
  distributionBars,
  ensemblePaths,
  formatMetricValue,
  validSeries,
} from "./simulation";
import { polylinePoints } from "./specGeometry";
import "./viz.css";

/** Sample paths of a Monte Carlo ensemble, the mean path drawn over them. */
export function PathEnsembleChart({ data }: { readonly data: unknown }) {
  const series = validSeries(isRecord(data) ? data.series : undefined);
  const paths = ensemblePaths(series);
  const title = dataText(data, "title") ?? "Simulation";
  const steps = series.reduce((most, entry) => Math.max(most, entry.points.length), 0);
  return (
    <div className="simulation-spectacle-chart" data-kind="path-ensemble">
      <svg
        className="simulation-spectacle-svg"
        viewBox="0 0 520 220"
        role="img"
        aria-label={`${title} path ensemble`}
      >
        <desc>{`${series.length} paths of up to ${steps} steps`}</desc>
        <line className="simulation-axis" x1={34} y1={196} x2={486} y2={196} />
        <line className="simulation-axis" x1={34} y1={24} x2={34} y2={196} />
        {paths.map((points, index) => (
          <polyline
            key={series[index].id}
            className={series[index].role === "mean" ? "is-mean" : "is-sample"}
            points={polylinePoints(points)}
            fill="none"
            pathLength={1}
            style={{ animationDelay: `${Math.min(index, 18) * 35}ms` }}
          />
        ))}
        <text className="simulation-caption" x={260} y={216}>
          {dataText(data, "x_label") ?? "Step"}
        </text>
        <text className="simulation-caption simulation-caption-top" x={6} y={16}>
          {dataText(data, "y_label") ?? "Value"}
        </text>
      </svg>
    </div>
  );
}

/** Histogram of the simulated outcomes. */
export function DistributionChart({ data }: { readonly data: unknown }) {
  const bars = distributionBars(isRecord(data) ? data.values : undefined);
  const title = dataText(data, "title") ?? "Simulation";
  return (
    <div className="simulation-spectacle-chart" data-kind="distribution">
      <svg
        className="simulation-spectacle-svg"
        viewBox="0 0 520 220"
        role="img"
        aria-label={`${title} distribution`}
      >
        <desc>{`Counts per bin: ${bars.map((bar) => bar.count).join(", ")}`}</desc>
        <line className="simulation-axis" x1={34} y1={196} x2={486} y2={196} />
        {bars.map((bar, index) => (
          <rect
            key={index}
            className="simulation-bar"
            x={bar.x}
            y={bar.y}
            width={bar.width}
            height={bar.height}
          />
        ))}
        <text className="simulation-caption" x={260} y={216}>
          {dataText(data, "x_label") ?? "Distribution"}
        </text>
      </svg>
    </div>
  );
}

/** Up to eight key figures as a description list. */
export function SimulationMetrics({ metrics }: { readonly metrics: unknown }) {
  if (!Array.isArray(metrics) || metrics.length === 0) return null;
  return (
    <dl className="simulation-spectacle-metrics">
      {metrics.slice(0, 8).map((metric, index) => {
        const name = ownField(metric, "name");
        return (
          <div key={index}>
            <dt>{(typeof name === "string" ? name : String(name ?? "")).replaceAll("_", " ")}</dt>
            <dd>{formatMetricValue(ownField(metric, "value"))}</dd>
          </div>
        );
      })}
    </dl>
  );
}

export interface SimulationSpectacleProps {
  readonly name?: string;
  readonly status?: string;
  readonly label?: string;
  readonly data?: unknown;
  readonly spec?: VisualizationSpec | null;
  readonly specData?: unknown;
  readonly event?: unknown;
  readonly events?: readonly unknown[];
}

/** The card of a simulating theory unit: its chart, label, status and key figures. */
export function SimulationSpectacle({
  name,
  status,
  label,
  data,
  spec,
  specData,
  event,
  events,
}: SimulationSpectacleProps) {
  const simulation = isRecord(data) ? data : undefined;
  const nonEmpty = (value: unknown) =>
    typeof value === "string" && value !== "" ? value : undefined;
  const title = dataText(simulation, "title") ?? nonEmpty(name) ?? "Simulation";
  const shownStatus = dataText(simulation, "status") ?? nonEmpty(status) ?? "pending";
  const specView: ReactNode = spec
    ? renderVisualizationSpec(spec, { mode: "theory", data: specData, event, events })
    : null;
  const hasSpecView = specView !== null && specView !== undefined;
  const kind = dataText(simulation, "kind");
  let chart: ReactNode = hasSpecView ? specView : null;
  if (kind === "path_ensemble") chart = <PathEnsembleChart data={simulation} />;
  if (kind === "distribution") chart = <DistributionChart data={simulation} />;
  return (
    <section
      className="simulation-spectacle"
      data-status={shownStatus}
      data-kind={kind ?? (hasSpecView ? "spec" : "pending")}
      aria-label={`${title} simulation visualization`}
    >
      <header className="simulation-spectacle-header">
        <div>
          <span className="simulation-spectacle-kicker">Simulation</span>
          <strong>{title}</strong>
        </div>
        <span className="simulation-spectacle-status">{shownStatus}</span>
      </header>
      <p className="simulation-spectacle-label">
        {dataText(simulation, "label") ?? nonEmpty(label) ?? "Runtime visualization pending"}
      </p>
      {kind === "error" && (
        <div className="simulation-spectacle-error">
          {dataText(simulation, "error") ?? "Simulation failed"}
        </div>
      )}
      {chart}
      {kind !== "error" && simulation && <SimulationMetrics metrics={simulation.metrics} />}
      {!simulation && !hasSpecView && (
        <div className="simulation-spectacle-pending">Waiting for simulation outputs...</div>
      )}
    </section>
  );
}
