// The user's own material on the server: saved data entries (typed or uploaded as
// files) and the web sources that operators have scraped.

import {
  ApiError,
  apiRequest,
  bearerHeaders,
  getApiBaseUrl,
  isNetworkFailure,
  isRetryableStatus,
  sleep,
  type ClientDataEntry,
  type ScrapedSource,
} from "./apiClient";
import { clearAuthToken } from "./token";

const clientPath = (clientId: string) => `/clients/${encodeURIComponent(clientId)}/data`;

export function addClientData(
  clientId: string,
  label: string,
  content: string,
): Promise<ClientDataEntry> {
  return apiRequest<ClientDataEntry>(clientPath(clientId), {
    method: "POST",
    body: JSON.stringify({ label, content }),
  });
}

export function deleteClientData(clientId: string, entryId: string): Promise<unknown> {
  return apiRequest(`${clientPath(clientId)}/${encodeURIComponent(entryId)}`, {
    method: "DELETE",
  });
}

export type SourceType = "url" | "search_query";

export function addScrapedSource(
  urlOrQuery: string,
  sourceType: SourceType = "url",
): Promise<ScrapedSource> {
  return apiRequest<ScrapedSource>("/scraped-sources", {
    method: "POST",
    body: JSON.stringify({ url_or_query: urlOrQuery, source_type: sourceType }),
  });
}

export function scrapeSource(id: string): Promise<{ status: string }> {
  return apiRequest<{ status: string }>(`/scraped-sources/${encodeURIComponent(id)}/scrape`, {
    method: "POST",
  });
}

export function deleteScrapedSource(id: string): Promise<unknown> {
  return apiRequest(`/scraped-sources/${encodeURIComponent(id)}`, { method: "DELETE" });
}

// ---------------------------------------------------------------------------
// File upload

export const UPLOAD_ATTEMPTS = 5;
export const UPLOAD_ATTEMPT_TIMEOUT_MS = 120_000;
/** The wait before attempt n + 1 is n times this (1.5, 3, 4.5, 6 s). */
export const UPLOAD_BACKOFF_STEP_MS = 1500;

export interface UploadOptions {
  /** How to wait between attempts (tests record the waits instead of sleeping). */
  readonly wait?: (milliseconds: number) => Promise<void>;
  readonly attemptTimeoutMs?: number;
}

/**
 * Uploads one file as a new saved-data entry. Retryable statuses and network
 * failures (a two-minute time-out included) are tried again up to five attempts
 * with a linear back-off; any other refusal fails at once, a 401 also drops the token.
 * Upload failures are not written to the error log: the panel shows them.
 */
export async function uploadClientFile(
  clientId: string,
  file: Blob,
  fileName = file instanceof File ? file.name : "upload",
  options: UploadOptions = {},
): Promise<ClientDataEntry> {
  const wait = options.wait ?? sleep;
  const timeoutMs = options.attemptTimeoutMs ?? UPLOAD_ATTEMPT_TIMEOUT_MS;
  for (let attempt = 1; ; attempt += 1) {
    const last = attempt === UPLOAD_ATTEMPTS;
    const controller = new AbortController();
    const timer = setTimeout(
      () => controller.abort(new Error("Upload aborted: timeout")),
      timeoutMs,
    );
    try {
      const form = new FormData();
      form.append("file", file, fileName);
      const response = await fetch(`${getApiBaseUrl()}${clientPath(clientId)}/upload`, {
        method: "POST",
        headers: bearerHeaders(),
        body: form,
        mode: "cors",
        credentials: "omit",
        signal: controller.signal,
      });
      if (response.ok) return (await response.json()) as ClientDataEntry;
      const body = await response.text();
      if (response.status === 401) clearAuthToken();
      if (!isRetryableStatus(response.status) || last) {
        throw new UploadRefusal(response.status, body);
      }
    } catch (error) {
      if (error instanceof UploadRefusal) throw error;
      if (!isNetworkFailure(error) || last) {
        throw error instanceof Error ? error : new Error(`Upload failed: ${String(error)}`);
      }
    } finally {
      clearTimeout(timer);
    }
    // Only a retryable outcome reaches this point.
    await wait(UPLOAD_BACKOFF_STEP_MS * attempt);
  }
}

/** A refused upload: "Upload failed: <body>", with the status kept for callers. */
export class UploadRefusal extends ApiError {
  constructor(status: number, body: string) {
    super(status, body);
    this.name = "UploadRefusal";
    this.message = `Upload failed: ${body}`;
  }
}
