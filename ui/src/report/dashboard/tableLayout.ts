/** Column kinds and widths of the dashboard's financial tables. */

export type ColumnKind = "scenario-label" | "dscr" | "score" | "currency" | "percentage" | "text";
export type FinancialTableKind = "practicality" | "scenario" | "standard";

const normalize = (header: string) =>
  header
    .toLowerCase()
    .replace(/[^a-z0-9]+/g, " ")
    .trim();

export function columnKind(header: string): ColumnKind {
  const key = normalize(header);
  if (/\b(scenario|case)\b/.test(key)) return "scenario-label";
  if (/\b(dscr|debt service coverage)\b/.test(key)) return "dscr";
  if (/\bscore\b/.test(key)) return "score";
  if (
    /\b(royalty|sales|revenue|cash|cost|expense|debt|loan|rent|insurance|maintenance|price|payment|profit|ebitda)\b/.test(
      key,
    )
  ) {
    return "currency";
  }
  if (/\b(margin|percent|percentage|rate|roi)\b/.test(key)) return "percentage";
  return "text";
}

const FINANCIAL_WORD = /\b(dscr|sales|revenue|cash|cost|debt|loan|royalty|margin|profit|ebitda)\b/;

export function financialTableKind(headers: readonly string[]): FinancialTableKind {
  const keys = headers.map(normalize);
  const some = (test: (key: string) => boolean) => keys.some(test);
  if (
    some((key) => key.includes("practicality unit")) &&
    some((key) => key.includes("score")) &&
    (some((key) => key.includes("risk")) || some((key) => key.includes("mitigation")))
  ) {
    return "practicality";
  }
  const financialColumns = keys.filter((key) => FINANCIAL_WORD.test(key)).length;
  if (some((key) => /\b(scenario|case)\b/.test(key)) && financialColumns >= 2) return "scenario";
  return "standard";
}

const FIXED_WIDTHS: Partial<Record<ColumnKind, number>> = {
  "scenario-label": 180,
  dscr: 82,
  score: 92,
  text: 140,
};

/** Width in pixels of a column of a scenario table. */
export function columnWidth(header: string, kind: ColumnKind): number {
  const key = normalize(header);
  const fixed = FIXED_WIDTHS[kind];
  if (fixed !== undefined) return fixed;
  if (kind === "percentage") {
    if (key.includes("net margin")) return 160;
    return key.includes("operating margin") ? 148 : 120;
  }
  if (/\b(op cash|operating cash|cash flow|pre debt)\b/.test(key)) return 152;
  if (/\b(after loan|after debt|loan|debt service)\b/.test(key)) return 134;
  if (/\b(monthly sales|sales|revenue)\b/.test(key)) return 122;
  return key.includes("royalty") ? 112 : 120;
}

export function tableMinWidth(headers: readonly string[], kind: FinancialTableKind): number {
  if (kind === "practicality") return 860;
  if (kind === "scenario") {
    const sum = headers.reduce(
      (total, header) => total + columnWidth(header, columnKind(header)),
      0,
    );
    return sum;
  }
  // Narrow tables fit their card; wider ones scroll inside it.
  return 128 * headers.length;
}
