/** A financial table of the dashboard, with column kinds, widths and a minimum width. */

import type { ResponseTable } from "../text/tables";
import { columnKind, columnWidth, financialTableKind, tableMinWidth } from "./tableLayout";

const PRACTICALITY_COLUMNS = ["practicality-unit", "score", "risks", "mitigations"];

export function FinancialTable({ table }: { table: ResponseTable }) {
  const kind = financialTableKind(table.headers);
  const kinds = table.headers.map(columnKind);
  const kindClass = kind === "standard" ? "" : ` response-table-${kind}`;
  return (
    // A wide table scrolls sideways inside its card: a keyboard user can reach and scroll it.
    <div
      className="response-table-wrap"
      data-table-kind={kind}
      tabIndex={0}
      role="group"
      aria-label={table.title}
    >
      <div className="response-table-title">{table.title}</div>
      <table
        className={`response-table${kindClass}`}
        style={{ minWidth: `${tableMinWidth(table.headers, kind)}px` }}
      >
        {kind === "practicality" && (
          <colgroup>
            {PRACTICALITY_COLUMNS.map((name) => (
              <col key={name} className={`response-col-${name}`} />
            ))}
          </colgroup>
        )}
        {kind === "scenario" && (
          <colgroup>
            {table.headers.map((header, index) => (
              <col
                key={index}
                className={`response-col-${kinds[index]}`}
                style={{ width: `${columnWidth(header, kinds[index])}px` }}
              />
            ))}
          </colgroup>
        )}
        <thead>
          <tr>
            {table.headers.map((header, index) => (
              <th key={index} scope="col" className={`response-col-${kinds[index]}`}>
                {header}
              </th>
            ))}
          </tr>
        </thead>
        <tbody>
          {table.rows.map((row, rowIndex) => (
            <tr key={rowIndex}>
              {table.headers.map((_, index) => (
                <td key={index} className={`response-col-${kinds[index]}`}>
                  {row[index] ?? ""}
                </td>
              ))}
            </tr>
          ))}
        </tbody>
      </table>
    </div>
  );
}
