// The server's record of past analyses: one page of summaries, one entry, deletion.
import { apiRequest } from "../server/apiClient";

export interface RetentionPolicy {
  readonly purge_after_days?: number;
}

export interface HistorySummary {
  readonly id: string;
  readonly prompt: string;
  readonly final_output_snippet: string;
  readonly generated_at: string;
  readonly analysis_type?: string;
  readonly vertical?: string;
  readonly duration_ms?: number;
}

export interface HistoryPage {
  readonly items: readonly HistorySummary[];
  readonly total: number;
  readonly page_size: number;
  readonly available_filters?: { readonly analysis_types?: readonly string[] };
  readonly retention_policy?: RetentionPolicy;
}

export interface HistoryEntry {
  readonly id: string;
  readonly prompt: string;
  readonly final_output: string;
  /** Typed visual blocks; the report normalises them before drawing. */
  readonly response_visuals?: readonly unknown[];
  readonly generated_at?: string;
  readonly analysis_type?: string;
  readonly vertical?: string;
  readonly duration_ms?: number;
  readonly retention_policy?: RetentionPolicy;
}

export interface HistoryQuery {
  readonly page?: number;
  readonly page_size?: number;
  readonly q?: string;
  readonly analysis_type?: string;
  readonly date_from?: string;
  readonly date_to?: string;
}

/** "?page=2&q=cash+flow": keys in a fixed order, blank texts left out, form-encoded; "" when empty. */
export function historyQueryString(query: HistoryQuery): string {
  const params = new URLSearchParams();
  if (query.page !== undefined) params.append("page", String(query.page));
  if (query.page_size !== undefined) params.append("page_size", String(query.page_size));
  for (const key of ["q", "analysis_type", "date_from", "date_to"] as const) {
    const value = query[key]?.trim();
    if (value) params.append(key, value);
  }
  const text = params.toString();
  return text ? `?${text}` : "";
}

export function listHistory(query: HistoryQuery): Promise<HistoryPage> {
  return apiRequest<HistoryPage>(`/history${historyQueryString(query)}`);
}

export function getHistoryEntry(id: string): Promise<HistoryEntry> {
  return apiRequest<HistoryEntry>(`/history/${encodeURIComponent(id)}`);
}

export async function deleteHistoryEntry(id: string): Promise<void> {
  await apiRequest(`/history/${encodeURIComponent(id)}`, { method: "DELETE" });
}
