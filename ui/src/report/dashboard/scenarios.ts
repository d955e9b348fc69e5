/** Scenarios of the dashboard: rows of a scenario table, else scenario sentences. */

import {
  containsAny,
  cutAtWord,
  dedupeBy,
  extractNumbers,
  isBoilerplate,
  normalizedKey,
  splitSentences,
  truncateWords,
} from "../text/primitives";
import type { ResponseTable } from "../text/tables";
import { scenarioKeywords, type DashboardScenario } from "./model";

const tableProbe = (table: ResponseTable) =>
  [table.title, ...table.headers, ...table.rows.flat()].join(" ");

function scenariosOfTable(table: ResponseTable): DashboardScenario[] {
  const named = table.headers.findIndex((header) => /scenario|case/i.test(header));
  const nameColumn = named >= 0 ? named : 0;
  return table.rows
    .slice(0, 5)
    .map((row, index) => ({
      id: `scenario-${index + 1}`,
      name: row[nameColumn] || `Scenario ${index + 1}`,
      signal: row.join(" | "),
      numbers: extractNumbers(row.join(" ")),
    }))
    .filter((scenario) => !isBoilerplate(scenario.signal));
}

const SCENARIO_NAME =
  /\b(optimistic|base|pessimistic|upside|downside|high case|low case|bear|bull)\b/i;

export function extractScenarios(
  text: string,
  tables: readonly ResponseTable[],
): DashboardScenario[] {
  const table = tables.find((candidate) => containsAny(tableProbe(candidate), scenarioKeywords));
  if (table) return scenariosOfTable(table);
  const found: DashboardScenario[] = [];
  for (const piece of splitSentences(text)) {
    if (found.length === 5) break;
    if (isBoilerplate(piece) || !containsAny(piece, scenarioKeywords)) continue;
    const numbers = extractNumbers(piece);
    if (numbers.length === 0) continue;
    const number = found.length + 1;
    found.push({
      id: `scenario-${number}`,
      name: SCENARIO_NAME.exec(piece)?.[1] ?? `Scenario ${number}`,
      signal: truncateWords(cutAtWord(piece, 260), 34),
      numbers,
    });
  }
  return dedupeBy(found, (scenario) => normalizedKey(scenario.signal).slice(0, 120));
}
