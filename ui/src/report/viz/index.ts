export {
  axisLabel,
  labelField,
  numericField,
  quantile,
  resolveBoundData,
  scaleLinear,
  selectPath,
  specRows,
  toPoints,
  toRows,
  valueRange,
  type ChartPoint,
  type RenderContext,
  type Row,
  type VisualizationSpec,
} from "./binding";
export { recordSpec, renderVisualizationSpec } from "./renderVisualizationSpec";
export { VizFrame, type VizFrameProps } from "./VizFrame";
export {
  DistributionChart,
  PathEnsembleChart,
  SimulationMetrics,
  SimulationSpectacle,
  type SimulationSpectacleProps,
} from "./SimulationSpectacle";
export { formatMetricValue, validSeries, type SimulationSeries } from "./simulation";
