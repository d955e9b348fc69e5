/**
 * The report dashboard of a finished analysis, from its response text and its
 * structured recommendations. Deterministic keyword and pattern work: no input
 * makes it fail, and it reads the text a bounded number of times.
 */

import { normalizeVisualBlocks } from "../charts/visualBlocks";
import { cleanResponseText } from "../text/cleaning";
import { isBoilerplate, plainText, textOf, truncateWords } from "../text/primitives";
import { splitSections, type ResponseSection } from "../text/sections";
import { extractPipeTables } from "../text/tables";
import { financialFindingsTable, isFinancialTable } from "./financial";
import {
  isRecord,
  type DashboardModel,
  type RecommendationRecord,
  type SupportingSection,
} from "./model";
import {
  finalizeRecommendations,
  recommendationFromRecord,
  recommendationsFromText,
} from "./recommendations";
import { readRecommendationBlocks } from "./recommendationBlocks";
import { collectRisks } from "./risks";
import { extractScenarios } from "./scenarios";
import { buildExecutiveSummary, detectVerdict } from "./verdict";

export interface DashboardInput {
  readonly responseText?: unknown;
  readonly recommendations?: unknown;
  readonly vetoedRecommendations?: unknown;
  readonly visualBlocks?: unknown;
}

const recordsOf = (value: unknown): RecommendationRecord[] =>
  Array.isArray(value) ? value.filter(isRecord) : [];

const SUPPORTING_EXCLUDED =
  /executive|summary|financial|finance|scenario|risk|recommend|conclusion/i;

export function pickSupportingSections(sections: readonly ResponseSection[]): SupportingSection[] {
  return sections
    .filter(
      (section) =>
        !SUPPORTING_EXCLUDED.test(section.title) &&
        !isBoilerplate(section.title) &&
        plainText(section.content).length > 80,
    )
    .slice(0, 6)
    .map((section, index) => ({
      id: section.id,
      title: section.title || `Supporting detail ${index + 1}`,
      content: truncateWords(cleanResponseText(section.content), 550),
    }));
}

export function extractDashboard(input: DashboardInput): DashboardModel {
  let records = [...recordsOf(input.recommendations), ...recordsOf(input.vetoedRecommendations)];
  let responseText = textOf(input.responseText);
  // A stored text (history) may hold the run's recommendations written out in full: then the
  // verdict, summary, risks and scenarios are read from them as from a live run's text, and
  // the rest of the text adds its tables and sections.
  const written = records.length === 0 ? readRecommendationBlocks(responseText) : null;
  if (written) {
    records = [...written.recommendations, ...written.vetoed];
    responseText = written.text;
  }
  const converted = records.map(recommendationFromRecord);
  const text = cleanResponseText(
    responseText !== ""
      ? responseText
      : converted.map((item) => `${item.title}\n${item.detail}`).join("\n\n"),
  );
  const decisive = written ? cleanResponseText(written.listed) : text;
  const sections = splitSections(text);
  const tables = extractPipeTables(text);
  const financial = tables.filter(isFinancialTable);
  const findings = financial.length === 0 ? financialFindingsTable(text) : null;
  const recommendations = finalizeRecommendations(
    converted.length > 0 ? converted : recommendationsFromText(sections),
  );
  return {
    overallVerdict: detectVerdict(decisive, recommendations),
    executiveSummary: buildExecutiveSummary(decisive, sections, recommendations),
    recommendations,
    risks: collectRisks(decisive, records),
    scenarios: extractScenarios(decisive, written ? extractPipeTables(decisive) : tables),
    financialTables: (findings ? [findings] : financial).slice(0, 4),
    supportingSections: pickSupportingSections(sections),
    visualBlocks: normalizeVisualBlocks(
      Array.isArray(input.visualBlocks) ? input.visualBlocks : [],
    ),
  };
}
