/** Risks of the dashboard: from the practicality scores first, then from risk sentences. */

import {
  cutAtWord,
  dedupeBy,
  isBoilerplate,
  normalizedKey,
  plainText,
  splitSentences,
  truncateWords,
} from "../text/primitives";
import {
  emptyMitigations,
  isRecord,
  riskKeywords,
  type DashboardRisk,
  type RecommendationRecord,
  type RiskSeverity,
} from "./model";

const TEXT_RISK_KEYWORDS = riskKeywords.slice(0, 9);

/** Relaxed for the risks a practicality unit named, strict for sentences of the text. */
export function isRiskCandidate(text: string, form: "relaxed" | "strict"): boolean {
  const key = normalizedKey(text);
  if (key === "" || key.length < (form === "relaxed" ? 8 : 24) || isBoilerplate(key)) return false;
  if (
    key.includes("practicality unit score risks mitigations") ||
    key.includes("no recommendation was provided")
  ) {
    return false;
  }
  return form === "relaxed" || TEXT_RISK_KEYWORDS.some((keyword) => key.includes(keyword));
}

const HIGH = /(critical|severe|material|high|fatal|deal[- ]breaker|cannot|not viable|red flag)/;
const MEDIUM = /(moderate|medium|watch|uncertain|sensitivity|diligence)/;

export function severityOf(text: string): RiskSeverity {
  const lower = text.toLowerCase();
  if (HIGH.test(lower)) return "High";
  return MEDIUM.test(lower) ? "Medium" : "Low";
}

function usableMitigation(text: string): string | null {
  const mitigation = cutAtWord(plainText(text), 180);
  if (mitigation === "" || emptyMitigations.includes(mitigation.toLowerCase())) return null;
  return isBoilerplate(mitigation) ? null : mitigation;
}

const MITIGATION_CLAUSE =
  /\b(?:mitigation|mitigate|response|fix|recommend(?:ed)?|should|requires?)\b[:\s-]+(.+)$/i;

export function mitigationOf(text: string): string | null {
  const match = MITIGATION_CLAUSE.exec(text);
  return match ? usableMitigation(match[1]) : null;
}

const LEADING_LABEL =
  /^(?:high|medium|low|critical|material)?\s*(?:risk|concern|issue|downside|challenge)?\s*[:-]\s*(.+)$/i;
const TRAILING_MITIGATION = /\bmitigation\b[:\s-]+.+$/i;

export function riskFromSentence(sentence: string): Omit<DashboardRisk, "id"> | null {
  const plain = plainText(sentence);
  if (!isRiskCandidate(plain, "strict")) return null;
  const label = LEADING_LABEL.exec(plain);
  const risk = plainText(label ? label[1] : plain)
    .replace(TRAILING_MITIGATION, "")
    .trim();
  if (risk === "" || isBoilerplate(risk)) return null;
  return {
    risk: truncateWords(cutAtWord(risk, 260), 34),
    severity: severityOf(sentence),
    mitigation: mitigationOf(sentence),
  };
}

const HEADING_LINE = /^\s{0,3}#{1,6}\s/;

const textList = (value: unknown): unknown[] => (Array.isArray(value) ? value : []);

function scoreRisks(records: readonly RecommendationRecord[]): Omit<DashboardRisk, "id">[] {
  const risks: Omit<DashboardRisk, "id">[] = [];
  for (const record of records) {
    for (const entry of textList(record.feasibility_scores)) {
      if (!isRecord(entry)) continue;
      const mitigations = textList(entry.mitigations);
      textList(entry.risks).forEach((raw, k) => {
        const risk = plainText(raw);
        if (!isRiskCandidate(risk, "relaxed")) return;
        const atK = plainText(mitigations[k]);
        const mitigation = usableMitigation(atK !== "" ? atK : plainText(mitigations[0]));
        const low = typeof entry.score === "number" && entry.score < 45;
        risks.push({
          risk: truncateWords(risk, 34),
          severity: low ? "High" : severityOf(risk),
          mitigation,
        });
      });
    }
  }
  return risks;
}

/** At most eight distinct risks, score risks first, numbered "risk-1" onwards. */
export function collectRisks(
  text: string,
  records: readonly RecommendationRecord[],
): DashboardRisk[] {
  // Headings and table rows are labels and data, not sentences about a risk.
  const prose = text
    .split(/\r?\n/)
    .filter((line) => !HEADING_LINE.test(line) && !line.includes("|"))
    .join("\n");
  const fromText = splitSentences(prose)
    .filter((piece) => isRiskCandidate(piece, "strict"))
    .map(riskFromSentence)
    .filter((risk) => risk !== null);
  // The same risk said as a sentence ("...;") and as a gate's list item ("....") is one risk.
  return dedupeBy([...scoreRisks(records), ...fromText], (item) =>
    normalizedKey(item.risk)
      .replace(/[.\s]+$/, "")
      .slice(0, 100),
  )
    .slice(0, 8)
    .map((item, index) => ({ id: `risk-${index + 1}`, ...item }));
}
