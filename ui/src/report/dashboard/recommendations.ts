/** Recommendations of the dashboard: from the run's records, or parsed out of the response text. */

import { cleanResponseText } from "../text/cleaning";
import {
  cutAtWord,
  dedupeBy,
  firstSentences,
  isBoilerplate,
  normalizedKey,
  plainText,
  sentenceMatches,
  splitSentences,
  textOf,
  truncateWords,
} from "../text/primitives";
import type { ResponseSection } from "../text/sections";
import { SCORE_OUT_OF_100, type DashboardRecommendation, type RecommendationRecord } from "./model";

/** Sentences of a cleaned text worth quoting: long enough, no tables, scores or boilerplate. */
export function cleanSentences(text: unknown): string[] {
  return sentenceMatches(plainText(cleanResponseText(text)))
    .map((sentence) => sentence.trim())
    .filter(
      (sentence) =>
        sentence.length > 18 &&
        !sentence.includes("|") &&
        !SCORE_OUT_OF_100.test(sentence) &&
        !isBoilerplate(sentence),
    );
}

export function recommendationSummary(basis: string, title: string): string {
  const sentences = cleanSentences(basis).slice(0, 2);
  const summary =
    sentences.length > 0 ? sentences.join(" ") : firstSentences(title !== "" ? title : basis, 1);
  return truncateWords(summary, 70);
}

const CONDITION_WORDS =
  /\b(contingent|condition|only if|unless|provided that|subject to|requires?|before|after|must|until)\b/i;

/** Up to four distinct sentences that state a condition. */
export function extractConditions(text: unknown): string[] {
  const conditions = splitSentences(text)
    .filter((piece) => piece.length > 18 && !isBoilerplate(piece) && CONDITION_WORDS.test(piece))
    .map((piece) => truncateWords(piece, 28));
  return dedupeBy(conditions, normalizedKey).slice(0, 4);
}

export function recommendationFromRecord(
  record: RecommendationRecord,
  index: number,
): DashboardRecommendation {
  const content = textOf(record.content);
  const reasoning = textOf(record.reasoning);
  const title = textOf(record.title);
  const detail = cleanResponseText(
    [record.content, record.reasoning]
      .filter((part): part is string => typeof part === "string")
      .join("\n\n"),
  );
  const basis = content || reasoning || title;
  const score =
    typeof record.average_feasibility === "number" && record.score_available !== false
      ? record.average_feasibility
      : null;
  const state = textOf(record.validation_state) || textOf(record.status) || "recommendation";
  const id = textOf(record.id);
  return {
    id: id || `recommendation-${index + 1}`,
    title: title || `Recommendation ${index + 1}`,
    summary: recommendationSummary(basis, title),
    detail,
    conditions: extractConditions(detail !== "" ? detail : basis),
    score,
    status: state.replace(/_/g, " "),
  };
}

const CANDIDATE_SECTION = /recommend|decision|conclusion|action/i;
const DECISION_LINE = /recommend|proceed|do not|should|must|action|decision/i;

/** Recommendations parsed from a stored text, used when the run left no records. */
export function recommendationsFromText(
  sections: readonly ResponseSection[],
): DashboardRecommendation[] {
  const titled = sections.filter((section) => CANDIDATE_SECTION.test(section.title));
  const candidates = titled.length > 0 ? titled : sections.slice(0, 2);
  const found: DashboardRecommendation[] = [];
  for (const section of candidates) {
    const lines = section.content
      .split(/\r?\n/)
      .map((line) => plainText(line))
      .filter(
        (line) =>
          line.length > 20 &&
          !line.includes("|") &&
          !SCORE_OUT_OF_100.test(line) &&
          !isBoilerplate(line),
      );
    const decisive = lines.filter((line) => DECISION_LINE.test(line));
    for (const line of decisive.length > 0 ? decisive : lines.slice(0, 2)) {
      if (found.length === 5) return found;
      const sentence = firstSentences(line, 1);
      const number = found.length + 1;
      found.push({
        id: `parsed-rec-${number}`,
        title: cutAtWord(sentence, 120) || `Recommendation ${number}`,
        summary: truncateWords(sentence, 70),
        detail: line,
        conditions: extractConditions(line),
        score: null,
        status: "unscored",
      });
    }
  }
  return found.slice(0, 5);
}

const NUMBERED_PLACEHOLDER = /^recommendation\s+\d+$/i;

/** Without empty, boilerplate or placeholder items and repeats; at most four. */
export function finalizeRecommendations(
  list: readonly DashboardRecommendation[],
): DashboardRecommendation[] {
  const kept = list.filter((item) => {
    const joined = plainText([item.title, item.summary, item.detail].join(" "));
    if (joined === "" || isBoilerplate(joined)) return false;
    return !(NUMBERED_PLACEHOLDER.test(item.title) && item.summary === "");
  });
  return dedupeBy(kept, (item) =>
    normalizedKey(`${item.title} ${item.summary}`).slice(0, 150),
  ).slice(0, 4);
}
