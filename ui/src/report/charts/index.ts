export {
  cellText,
  chartRows,
  finiteField,
  formatChartValue,
  normalizeVisualBlocks,
  pickMetricField,
  rawDataColumns,
  rowLabel,
  type DataRow,
  type VisualBlock,
  type VisualField,
} from "./visualBlocks";
export {
  BarChart,
  CostCompositionChart,
  LineSeriesChart,
  RiskMatrixChart,
  VisualChart,
  chartName,
} from "./ReportCharts";
export { RawDataTable, VisualCard, VisualGallery } from "./VisualGallery";
