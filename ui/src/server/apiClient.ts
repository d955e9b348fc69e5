// The client's side of the link to the analysis server: which server is addressed,
// the one JSON request operation with its error text and logging rules, shared
// failure tests, the stored-analysis fetch with its recovery loop, and the
// support link builder.

import { logError } from "../errors/errorLog";
import { shellServerUrl } from "../shell/startSettings";
import { clearAuthToken, getAuthToken } from "./token";
import { readStored, removeStored } from "./storage";
import { isRecord } from "../kit/isRecord";

// ---------------------------------------------------------------------------
// Build-time settings and the server address

export const API_URL_STORAGE_KEY = "sagewell_api_url";

/** The local reference server; a build can point elsewhere through its settings. */
const COMPILED_DEFAULT_BASE_URLS = {
  web: "http://127.0.0.1:8787",
  desktop: "http://127.0.0.1:8787",
} as const;

const FALLBACK_SUPPORT_EMAIL = "support@sagewell.invalid";

export interface ServerBuildSettings {
  /** The address the desktop shell was started for; it comes before the build's. */
  readonly startupUrl?: string;
  readonly apiBaseUrl?: string;
  readonly apiUrl?: string;
  readonly platform?: string;
}

const buildSettings: ServerBuildSettings = {
  startupUrl: shellServerUrl(),
  apiBaseUrl: import.meta.env.VITE_API_BASE_URL,
  apiUrl: import.meta.env.VITE_API_URL,
  platform: import.meta.env.VITE_PLATFORM,
};

/** Address that support links write to. */
export const SUPPORT_EMAIL = import.meta.env.VITE_SUPPORT_EMAIL || FALLBACK_SUPPORT_EMAIL;

/** Trims blanks and the whole run of trailing slashes; nothing else is touched. */
export function normalizeBaseUrl(text: string): string {
  return text.trim().replace(/\/+$/, "");
}

/**
 * The default server address (not normalised): the one the desktop shell was
 * started for, else the build's. A stored address chosen by the user wins over it.
 */
export function defaultApiBaseUrl(settings: ServerBuildSettings = buildSettings): string {
  if (settings.startupUrl) return settings.startupUrl;
  if (settings.apiBaseUrl) return settings.apiBaseUrl;
  if (settings.apiUrl) return settings.apiUrl;
  return settings.platform === "web"
    ? COMPILED_DEFAULT_BASE_URLS.web
    : COMPILED_DEFAULT_BASE_URLS.desktop;
}

function storedOverride(): string | undefined {
  return readStored(API_URL_STORAGE_KEY) || undefined;
}

let currentBaseUrl = normalizeBaseUrl(storedOverride() ?? defaultApiBaseUrl());

export function getApiBaseUrl(): string {
  return currentBaseUrl;
}

/** Makes an address current. Only the health probe calls this, for an address that answered. */
export function setApiBaseUrl(url: string): void {
  currentBaseUrl = normalizeBaseUrl(url);
}

export function resetApiBaseUrl(): void {
  removeStored(API_URL_STORAGE_KEY);
  currentBaseUrl = normalizeBaseUrl(defaultApiBaseUrl());
}

export function hasApiBaseUrlOverride(): boolean {
  return storedOverride() !== undefined;
}

// ---------------------------------------------------------------------------
// Shared failure tests and small utilities

/** A refused request; its message is the fixed form other parts recognise. */
export class ApiError extends Error {
  readonly status: number;
  readonly body: string;

  constructor(status: number, body: string) {
    super(`API Error ${status}: ${body}`);
    this.name = "ApiError";
    this.status = status;
    this.body = body;
  }
}

export function isRoleError(status: number, body: string): boolean {
  const lower = body.toLowerCase();
  return (
    status === 403 &&
    (lower.includes("operator role required") || lower.includes("client role required"))
  );
}

export function isTokenError(status: number, body: string): boolean {
  const lower = body.toLowerCase();
  return (
    status === 401 &&
    ["token has expired", "invalid token", "missing authorization token"].some((phrase) =>
      lower.includes(phrase),
    )
  );
}

export function errorMessage(value: unknown): string {
  return value instanceof Error ? value.message : String(value);
}

const NETWORK_FAILURE_WORDS = [
  "load failed",
  "failed to fetch",
  "networkerror",
  "network request failed",
  "fetch failed",
  "aborted",
  "timeout",
];

export function isNetworkFailure(error: unknown): boolean {
  const lower = errorMessage(error).toLowerCase();
  return NETWORK_FAILURE_WORDS.some((word) => lower.includes(word));
}

export function isRetryableStatus(status: number): boolean {
  return [408, 429, 502, 503, 504].includes(status);
}

export function sleep(milliseconds: number): Promise<void> {
  return new Promise((resolve) => setTimeout(resolve, milliseconds));
}

export { isRecord };

// ---------------------------------------------------------------------------
// The JSON request operation

export interface ApiRequestOptions {
  readonly method?: string;
  /** A JSON text, serialised by the caller. */
  readonly body?: string;
  readonly headers?: Readonly<Record<string, string>>;
  /**
   * Statuses that are an ordinary answer for this request (a lookup's 404 is a miss): they
   * fail as usual but are not logged.
   */
  readonly expectedStatuses?: readonly number[];
}

const RESPONSE_BODY_LOG_LIMIT = 500;

/** Bearer header when a usable token is held (asking may drop an expired one). */
export function bearerHeaders(): Record<string, string> {
  const token = getAuthToken();
  return token ? { Authorization: `Bearer ${token}` } : {};
}

/**
 * Sends a JSON request to the current server and returns the parsed answer.
 * A refusal is logged (except expected role and token refusals), a 401 drops the
 * token, and the failure carries "API Error <status>: <body>". Failures without a
 * response reach the caller unchanged.
 */
export async function apiRequest<T = unknown>(
  path: string,
  options: ApiRequestOptions = {},
): Promise<T> {
  const url = getApiBaseUrl() + path;
  const method = options.method ?? "GET";
  const headers = new Headers({ "Content-Type": "application/json" });
  for (const [name, value] of Object.entries(options.headers ?? {})) headers.set(name, value);
  for (const [name, value] of Object.entries(bearerHeaders())) headers.set(name, value);

  const response = await fetch(url, {
    method,
    headers,
    body: options.body,
    mode: "cors",
    credentials: "omit",
  });
  if (!response.ok) {
    const body = await response.text();
    const expected = options.expectedStatuses?.includes(response.status) ?? false;
    if (!expected && !isRoleError(response.status, body) && !isTokenError(response.status, body)) {
      logError(`API Error ${response.status}: ${body}`, {
        category: "api",
        feature: path,
        url,
        method: method.toUpperCase(),
        statusCode: response.status,
        responseBody: body.slice(0, RESPONSE_BODY_LOG_LIMIT),
      });
    }
    if (response.status === 401) clearAuthToken();
    throw new ApiError(response.status, body);
  }
  return (await response.json()) as T;
}

// ---------------------------------------------------------------------------
// Catalogue, saved data and web sources

export interface Agent {
  readonly id: string;
  readonly name: string;
  /** "theory" or "practicality". */
  readonly network_type: string;
  readonly knowledge_base_ids: readonly string[];
}

export interface TheoryCategory {
  readonly id: string;
  readonly name: string;
  readonly document_count: number;
}

export interface TheorySummary {
  readonly total_chunks: number;
  readonly total_tokens: number;
  readonly total_categories: number;
  readonly total_documents: number;
  readonly categories: readonly TheoryCategory[];
}

export interface DensityBounds {
  readonly min_doc_tokens: number;
  readonly sum_all_doc_tokens: number;
}

export interface ClientDataEntry {
  readonly id: string;
  readonly label: string;
  readonly content: string;
  readonly metadata: Readonly<Record<string, unknown>>;
}

export interface ScrapedSource {
  readonly id: string;
  readonly url_or_query: string;
  /** "url" or "search_query". */
  readonly source_type: string;
  readonly status: string;
  /** The server's word on the last scrape: what it found, or why it failed. */
  readonly detail?: string;
}

/** The signed-in account as the server reports it. */
export interface Identity {
  readonly username: string;
  /** "operator" or "client" are the roles the client acts on. */
  readonly role: string;
  readonly client_id: string;
}

export function listPublishedAgents(): Promise<Agent[]> {
  return apiRequest<Agent[]>("/agents?status=published");
}

export function getTheorySummary(): Promise<TheorySummary> {
  return apiRequest<TheorySummary>("/knowledge-bases/theory-summary");
}

/** Knowledge-base size figures; nothing for no ids or on any failure. */
export async function getDensityBounds(
  knowledgeBaseIds: readonly string[],
): Promise<DensityBounds | undefined> {
  if (knowledgeBaseIds.length === 0) return undefined;
  // Each id is encoded so a stray "&" or "#" cannot change the query; the commas stay.
  const ids = knowledgeBaseIds.map(encodeURIComponent).join(",");
  try {
    return await apiRequest<DensityBounds>(`/knowledge-bases/density/bounds?kb_ids=${ids}`);
  } catch {
    return undefined;
  }
}

export function listClientData(clientId: string): Promise<ClientDataEntry[]> {
  return apiRequest<ClientDataEntry[]>(`/clients/${encodeURIComponent(clientId)}/data`);
}

export function listScrapedSources(): Promise<ScrapedSource[]> {
  return apiRequest<ScrapedSource[]>("/scraped-sources");
}

// ---------------------------------------------------------------------------
// Stored analyses

/**
 * The stored final record of an analysis, or nothing for a non-2xx answer.
 * Sends the token only; nothing is logged. A failure without a response is raised.
 */
export async function fetchAnalysis(
  analysisId: string,
): Promise<Record<string, unknown> | undefined> {
  const response = await fetch(`${getApiBaseUrl()}/analysis/${encodeURIComponent(analysisId)}`, {
    headers: bearerHeaders(),
    mode: "cors",
    credentials: "omit",
  });
  if (response.status === 401) clearAuthToken();
  if (!response.ok) {
    await response.body?.cancel().catch(() => undefined);
    return undefined;
  }
  const record: unknown = await response.json();
  return isRecord(record) ? record : undefined;
}

export interface RecoveredCompleteEvent {
  readonly type: "complete";
  readonly analysis_id: string;
  readonly recovered: true;
  readonly output: Record<string, unknown>;
  readonly [field: string]: unknown;
}

/** Waits before each lookup; they start about 0, 0.75, 2.25 and 4.75 s after the call. */
export const RECOVERY_DELAYS_MS = [0, 750, 1500, 2500] as const;

/**
 * Looks the stored analysis up a few times (a stream can break just before the
 * server stores the record) and hands it on as a "complete" event.
 */
export async function recoverFinalAnalysis(
  analysisId: string,
  onEvent: (event: RecoveredCompleteEvent) => void,
): Promise<boolean> {
  for (const delay of RECOVERY_DELAYS_MS) {
    if (delay > 0) await sleep(delay);
    let record: Record<string, unknown> | undefined;
    try {
      record = await fetchAnalysis(analysisId);
    } catch {
      continue;
    }
    if (record) {
      onEvent({ type: "complete", analysis_id: analysisId, recovered: true, output: record });
      return true;
    }
  }
  return false;
}

// ---------------------------------------------------------------------------
// Support link

const SUPPORT_CODE_PATTERN = /\b(?:Support code|Request id):\s*([A-Za-z0-9_.:-]+)/i;

/** A pre-filled support e-mail link for the support code found in an error text. */
export function supportMailtoLink(
  text: string,
  supportEmail: string = SUPPORT_EMAIL,
): string | undefined {
  const match = SUPPORT_CODE_PATTERN.exec(text);
  if (!match) return undefined;
  const code = match[1].replace(/[.,;:]$/, "");
  if (!code) return undefined;
  const subject = `Sagewell PDF export issue ${code}`;
  const body = [
    "I hit a Sagewell PDF export error.",
    "",
    `Support code: ${code}`,
    "",
    "Please investigate this report build.",
  ].join("\n");
  return `mailto:${supportEmail}?subject=${encodeURIComponent(subject)}&body=${encodeURIComponent(body)}`;
}
