import { Fragment, memo } from "react";
import { parseRichText, renderInlineMarks, richTableKind, type RichBlock } from "./richText";
import "./richText.css";

export interface RichTextProps {
  readonly text: string;
  readonly compact?: boolean;
  /** Only the first blocks are shown; absent means all. */
  readonly maxBlocks?: number;
  readonly maxTableRows?: number;
}

const PRACTICALITY_COLUMNS = [
  "rich-col-practicality-unit",
  "rich-col-score",
  "rich-col-risks",
  "rich-col-mitigations",
];

/**
 * Text with its bold, italic and code marks drawn. Kept while its text stays the same: a growing
 * text redraws only its last paragraph.
 */
export const InlineMarks = memo(function InlineMarks({ text }: { readonly text: string }) {
  return (
    <>
      {renderInlineMarks(text).map((run, index) => {
        if (run.kind === "strong") return <strong key={index}>{run.text}</strong>;
        if (run.kind === "emphasis") return <em key={index}>{run.text}</em>;
        if (run.kind === "code") return <code key={index}>{run.text}</code>;
        return <Fragment key={index}>{run.text}</Fragment>;
      })}
    </>
  );
});

function RichTable({
  headers,
  rows,
  maxRows,
}: {
  headers: readonly string[];
  rows: readonly (readonly string[])[];
  maxRows: number;
}) {
  const kind = richTableKind(headers);
  const shown = rows.slice(0, Math.max(0, maxRows));
  const hidden = rows.length - shown.length;
  return (
    <>
      <div className="rich-table-wrap" data-table-kind={kind}>
        <table
          className={kind === "practicality" ? "rich-table is-practicality-table" : "rich-table"}
        >
          {kind === "practicality" && (
            <colgroup>
              {PRACTICALITY_COLUMNS.map((column) => (
                <col key={column} className={column} />
              ))}
            </colgroup>
          )}
          <thead>
            <tr>
              {headers.map((header, index) => (
                <th key={index} scope="col">
                  <InlineMarks text={header} />
                </th>
              ))}
            </tr>
          </thead>
          <tbody>
            {shown.map((row, rowIndex) => (
              <tr key={rowIndex}>
                {headers.map((_, cellIndex) => (
                  <td key={cellIndex}>
                    <InlineMarks text={row[cellIndex] ?? ""} />
                  </td>
                ))}
              </tr>
            ))}
          </tbody>
        </table>
      </div>
      {hidden > 0 && <p className="rich-table-more">+{hidden} rows</p>}
    </>
  );
}

function Block({ block, maxTableRows }: { block: RichBlock; maxTableRows: number }) {
  switch (block.type) {
    case "heading":
      return block.level <= 4 ? (
        <h4>
          <InlineMarks text={block.text} />
        </h4>
      ) : (
        <h5>
          <InlineMarks text={block.text} />
        </h5>
      );
    case "list": {
      const items = block.items.map((item, index) => (
        <li key={index}>
          <InlineMarks text={item} />
        </li>
      ));
      return block.ordered ? <ol>{items}</ol> : <ul>{items}</ul>;
    }
    case "table":
      return <RichTable headers={block.headers} rows={block.rows} maxRows={maxTableRows} />;
    case "paragraph":
      return (
        <p>
          <InlineMarks text={block.text} />
        </p>
      );
  }
}

/** Model-written text drawn as headings, paragraphs, tables and lists. */
export function RichText({ text, compact = false, maxBlocks, maxTableRows = 8 }: RichTextProps) {
  const blocks = parseRichText(text);
  const shown = typeof maxBlocks === "number" ? blocks.slice(0, Math.max(0, maxBlocks)) : blocks;
  if (shown.length === 0) return <p className="rich-text-empty">Waiting for readable output...</p>;
  return (
    <div className={compact ? "rich-text is-compact" : "rich-text"}>
      {shown.map((block, index) => (
        <Block key={index} block={block} maxTableRows={maxTableRows} />
      ))}
      {shown.length < blocks.length && (
        <p className="rich-text-more">More detail available in the full unit.</p>
      )}
    </div>
  );
}
