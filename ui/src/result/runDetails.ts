/** What the run-details view shows of a result's audit trail. */

import { isRecord } from "../kit/isRecord";
import type { AuditEntry } from "../analysis/result";

export interface AuditLine {
  readonly text: string;
  /** The error an "error" entry carries, shown in the error colour. */
  readonly error?: string;
}

/** "event | agent-id | 120+80 tokens | 40ms", each part only when the entry has it. */
export function auditLine(entry: AuditEntry): AuditLine {
  const parts = [String(entry.event_type ?? "")];
  if (entry.agent_id !== undefined && entry.agent_id !== null) {
    parts.push(String(entry.agent_id).slice(0, 8));
  }
  if (entry.input_tokens !== undefined && entry.input_tokens !== null) {
    parts.push(`${entry.input_tokens}+${entry.output_tokens ?? ""} tokens`);
  }
  if (entry.latency_ms !== undefined && entry.latency_ms !== null) {
    parts.push(`${entry.latency_ms}ms`);
  }
  const details = entry.details;
  const error =
    entry.event_type === "error" && isRecord(details) && Object.hasOwn(details, "error")
      ? String(details.error)
      : undefined;
  return { text: parts.join(" | "), ...(error !== undefined ? { error } : {}) };
}

export interface CategoryPanel {
  readonly distribution: readonly string[];
  readonly relevance: readonly string[];
}

const valueText = (value: unknown): string =>
  Array.isArray(value) ? value.map(String).join(", ") : String(value);

/** Rows of the first "dynamic_units_created" entry with a category distribution, if any. */
export function categoryPanel(trail: readonly AuditEntry[]): CategoryPanel | null {
  const entry = trail.find(
    (item) =>
      item.event_type === "dynamic_units_created" && isRecord(item.details?.category_distribution),
  );
  if (!entry) return null;
  const details = entry.details as Record<string, unknown>;
  const distribution = Object.entries(details.category_distribution as Record<string, unknown>).map(
    ([key, value]) => `${key} — ${valueText(value)}`,
  );
  const relevanceList = Array.isArray(details.category_relevance) ? details.category_relevance : [];
  const relevance = relevanceList.map((item: unknown, index) => {
    const record = isRecord(item) ? item : {};
    const name =
      record.name !== undefined && record.name !== null && record.name !== ""
        ? String(record.name)
        : `Category ${index + 1}`;
    const score = Number(record.relevance_score);
    return record.relevance_score !== undefined && record.relevance_score !== null
      ? `${name} — relevance: ${Number.isFinite(score) ? score.toFixed(2) : String(record.relevance_score)}`
      : name;
  });
  return { distribution, relevance };
}
