/** The overall verdict and the executive summary of a response. */

import { isBoilerplate, normalizedKey, truncateWords } from "../text/primitives";
import type { ResponseSection } from "../text/sections";
import type { DashboardRecommendation, OverallVerdict } from "./model";
import { cleanSentences } from "./recommendations";

const CONDITIONAL = /\bconditional\s+(?:go|proceed)\b/i;
const PROCEED = /\bproceed\b/i;
const CONDITION_WORD = /\b(?:contingent|unless|only if|subject to)\b/i;
const NO_GO = /\bno[-\s]?go\b|\bdo not proceed\b|\bwalk away\b/i;
const GO = /\bgo\b|\bproceed\b/i;
const DEFER = /\bhold\b|\bdefer\b|\bwait\b/i;

/** The first test that holds on the first recommendation and the whole text decides. */
export function detectVerdict(
  text: string,
  recommendations: readonly DashboardRecommendation[],
): OverallVerdict | null {
  const first = recommendations[0];
  const probe = [first?.title, first?.summary, text].filter((part) => !!part).join(" ");
  if (CONDITIONAL.test(probe) || (PROCEED.test(probe) && CONDITION_WORD.test(probe))) {
    return "Conditional GO";
  }
  if (NO_GO.test(probe)) return "NO-GO";
  if (GO.test(probe)) return "GO";
  if (DEFER.test(probe)) return "DEFER";
  return null;
}

const containsPhrase = (text: string, phrase: string) =>
  new RegExp(`\\b${phrase.replace(/[-]/g, "\\-").replace(/ /g, "\\s+")}\\b`, "i").test(text);

const SUMMARY_SECTION = /executive|summary|recommendation|conclusion/i;
export const NO_EXECUTIVE_SUMMARY = "No executive summary was detected in this response.";

/** Verdict, first summary, a condition and supporting sentences, at most 120 words. */
export function buildExecutiveSummary(
  text: string,
  sections: readonly ResponseSection[],
  recommendations: readonly DashboardRecommendation[],
): string {
  const first = recommendations[0];
  if (first && first.summary !== "") {
    const parts: string[] = [];
    const verdict = detectVerdict(text, recommendations);
    if (verdict && !containsPhrase(first.summary, verdict)) parts.push(`${verdict}.`);
    parts.push(first.summary);
    const condition = first.conditions.find((item) => !isBoilerplate(item));
    if (
      condition !== undefined &&
      !normalizedKey(first.summary).includes(normalizedKey(condition).slice(0, 40))
    ) {
      parts.push(condition);
    }
    for (const sentence of cleanSentences(first.detail)) {
      if (parts.length >= 4) break;
      if (!normalizedKey(parts.join(" ")).includes(normalizedKey(sentence).slice(0, 48))) {
        parts.push(sentence);
      }
    }
    return truncateWords(parts.join(" "), 120);
  }
  const section = sections.find((item) => SUMMARY_SECTION.test(item.title));
  const summary = truncateWords(
    cleanSentences(section ? section.content : text)
      .slice(0, 3)
      .join(" "),
    120,
  );
  return summary || NO_EXECUTIVE_SUMMARY;
}
