/** Financial tables of the dashboard, or a table of quantitative sentences when none qualifies. */

import { practicalityHeaders } from "../text/cleaning";
import {
  containsAny,
  cutAtWord,
  extractNumbers,
  isBoilerplate,
  normalizedKey,
  splitSentences,
} from "../text/primitives";
import type { ResponseTable } from "../text/tables";
import { financialKeywords, financialTableKeywords, scenarioKeywords } from "./model";

/** Up to six sentences that name a financial quantity and carry a number. */
export function quantitativeSentences(text: string): string[] {
  const found: string[] = [];
  for (const piece of splitSentences(text)) {
    if (found.length === 6) break;
    if (isBoilerplate(piece) || !containsAny(piece, financialKeywords)) continue;
    if (extractNumbers(piece).length > 0) found.push(piece);
  }
  return found;
}

export function financialFindingsTable(text: string): ResponseTable | null {
  const sentences = quantitativeSentences(text);
  if (sentences.length === 0) return null;
  return {
    id: "financial-findings",
    title: "Quantitative findings",
    headers: ["Finding", "Numbers"],
    rows: sentences.map((sentence) => [
      cutAtWord(sentence.replace(/\s+/g, " "), 160),
      extractNumbers(sentence).join(", "),
    ]),
  };
}

const TABLE_KEYWORDS = [...financialKeywords, ...scenarioKeywords, ...financialTableKeywords];

export function isFinancialTable(table: ResponseTable): boolean {
  const probe = [table.title, ...table.headers, ...table.rows.flat()].join(" ");
  if (isBoilerplate(probe)) return false;
  const headerKeys = table.headers.map((header) => normalizedKey(header));
  if (practicalityHeaders.every((header) => headerKeys.includes(header))) return true;
  const hasNumber = table.rows.some((row) => row.some((cell) => extractNumbers(cell).length > 0));
  return hasNumber && containsAny(probe, TABLE_KEYWORDS);
}
