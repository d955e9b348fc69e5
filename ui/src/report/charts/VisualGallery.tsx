import { VisualChart } from "./ReportCharts";
import {
  rawCellText,
  chartRows,
  rawDataColumns,
  textField,
  type VisualBlock,
} from "./visualBlocks";
import "./charts.css";

/** Every row of a block with its usual columns first, so each number is readable as text. */
export function RawDataTable({ block }: { readonly block: VisualBlock }) {
  const rows = chartRows(block);
  const columns = rawDataColumns(block);
  if (rows.length === 0 || columns.length === 0) {
    return <p className="response-empty">No raw data available.</p>;
  }
  // The table scrolls sideways inside a narrow card: a keyboard user can reach and scroll it.
  return (
    <div
      className="response-table-wrap"
      tabIndex={0}
      role="group"
      aria-label={`${textField(block.title) || "Chart"} data`}
    >
      <table className="response-table response-visual-data-table">
        <thead>
          <tr>
            {columns.map((column) => (
              <th key={column} scope="col">
                {column.replaceAll("_", " ")}
              </th>
            ))}
          </tr>
        </thead>
        <tbody>
          {rows.map((row, index) => (
            <tr key={index}>
              {columns.map((column) => (
                <td key={column}>
                  {rawCellText(block, column, Object.hasOwn(row, column) ? row[column] : undefined)}
                </td>
              ))}
            </tr>
          ))}
        </tbody>
      </table>
    </div>
  );
}

export function VisualCard({ block }: { readonly block: VisualBlock }) {
  const type = textField(block.type);
  const subtitle = textField(block.subtitle);
  return (
    <section className={`response-visual-card visual-${type}`}>
      {/* Title and chart together: on paper they stay on one page. */}
      <div className="response-visual-figure">
        <header className="response-visual-header">
          <div>
            <h4>{textField(block.title)}</h4>
            {subtitle && <p>{subtitle}</p>}
          </div>
          <span className="response-visual-badge">{type.replaceAll("_", " ")}</span>
        </header>
        <VisualChart block={block} />
      </div>
      <details className="response-visual-raw">
        <summary>Data table</summary>
        <RawDataTable block={block} />
      </details>
    </section>
  );
}

/** The "Visual Findings" cards, one per block. */
export function VisualGallery({ blocks }: { readonly blocks: readonly VisualBlock[] }) {
  if (blocks.length === 0) {
    return <p className="response-empty">No typed visual data was emitted for this response.</p>;
  }
  return (
    <div className="response-visual-gallery">
      {blocks.map((block) => (
        <VisualCard key={block.id} block={block} />
      ))}
    </div>
  );
}
