// In-memory error log: the one place the interface records failures for the user,
// with the text, JSON and CSV exports and the clipboard texts built from it.

export type ErrorSeverity = "info" | "warning" | "error" | "critical";

export type ErrorCategory =
  | "network"
  | "api"
  | "upload"
  | "file_parse"
  | "connection"
  | "auth"
  | "analysis"
  | "runtime"
  | "build"
  | "unknown";

export interface ErrorLogEntry {
  readonly id: string;
  readonly timestamp: number;
  readonly message: string;
  readonly severity: ErrorSeverity;
  readonly category: ErrorCategory;
  readonly detail?: string;
  readonly stack?: string;
  readonly feature?: string;
  readonly fileName?: string;
  readonly url?: string;
  readonly method?: string;
  readonly statusCode?: number;
  readonly responseBody?: string;
  readonly uploadStatus?: string;
  readonly incidentId?: string;
  readonly metadata?: Readonly<Record<string, unknown>>;
}

export type LogErrorOptions = Partial<Omit<ErrorLogEntry, "id" | "timestamp" | "message">>;

export interface Incident {
  readonly id: string;
  readonly label: string;
  readonly timestamp: number;
  readonly feature: string;
  readonly entries: readonly ErrorLogEntry[];
  readonly resolved: boolean;
}

export type ErrorLogListener = () => void;

/** Categories in the order the log panel offers them, with their display names. */
export const ERROR_CATEGORY_NAMES: Readonly<Record<ErrorCategory, string>> = {
  network: "Network",
  api: "API",
  upload: "Upload",
  file_parse: "File Parse",
  connection: "Connection",
  auth: "Auth",
  analysis: "Analysis",
  runtime: "Runtime",
  build: "Build",
  unknown: "Other",
};

export const ERROR_CATEGORIES = Object.keys(ERROR_CATEGORY_NAMES) as readonly ErrorCategory[];

export const MAX_ERROR_ENTRIES = 500;

// ---------------------------------------------------------------------------
// Classification

interface ClassificationRule {
  readonly matches: (lowerMessage: string) => boolean;
  readonly severity: ErrorSeverity;
  readonly category: ErrorCategory;
}

const containsAny =
  (...words: string[]) =>
  (text: string): boolean =>
    words.some((word) => text.includes(word));

// "load failed" inside "upload failed" is an upload problem, not a network one.
const mentionsLoadFailedOutsideUpload = (text: string): boolean =>
  text.replaceAll("upload failed", "").includes("load failed");

const CLASSIFICATION_RULES: readonly ClassificationRule[] = [
  {
    matches: (text) =>
      mentionsLoadFailedOutsideUpload(text) ||
      containsAny("failed to fetch", "networkerror", "timeout", "aborted")(text),
    severity: "error",
    category: "network",
  },
  { matches: containsAny("upload failed", "upload stream"), severity: "error", category: "upload" },
  {
    matches: containsAny("failed to read", "file parse", "arraybuffer"),
    severity: "error",
    category: "file_parse",
  },
  { matches: containsAny("401", "403", "auth", "token"), severity: "warning", category: "auth" },
  { matches: containsAny("api error"), severity: "error", category: "api" },
  {
    matches: containsAny("health check", "disconnect", "cannot connect"),
    severity: "warning",
    category: "connection",
  },
  {
    matches: containsAny("analysis", "budget", "theory"),
    severity: "error",
    category: "analysis",
  },
];

/** Severity and category a message gets when the caller names neither; the first matching rule wins. */
export function classifyErrorMessage(message: string): {
  severity: ErrorSeverity;
  category: ErrorCategory;
} {
  const lower = message.toLowerCase();
  const rule = CLASSIFICATION_RULES.find((candidate) => candidate.matches(lower));
  return rule
    ? { severity: rule.severity, category: rule.category }
    : { severity: "error", category: "unknown" };
}

// ---------------------------------------------------------------------------
// Store

let entries: readonly ErrorLogEntry[] = [];
let incidents: readonly Incident[] = [];
let lastSequence = 0;
const listeners = new Set<ErrorLogListener>();

function notifyListeners(): void {
  for (const listener of [...listeners]) {
    try {
      listener();
    } catch {
      // A broken listener must not break logging for the others.
    }
  }
}

function stackOfMetadataError(metadata: LogErrorOptions["metadata"]): string | undefined {
  const cause = metadata?._error;
  return cause instanceof Error && cause.stack ? cause.stack : undefined;
}

function withoutUndefined<T extends object>(record: T): T {
  return Object.fromEntries(Object.entries(record).filter(([, value]) => value !== undefined)) as T;
}

/** Records a failure for the user; never throws towards the caller. */
export function logError(message: string, options: LogErrorOptions = {}): ErrorLogEntry {
  const classified = classifyErrorMessage(message);
  const timestamp = Date.now();
  lastSequence += 1;
  const entry: ErrorLogEntry = withoutUndefined({
    ...options,
    id: `err-${timestamp}-${lastSequence}`,
    timestamp,
    message,
    severity: options.severity ?? classified.severity,
    category: options.category ?? classified.category,
    stack: options.stack ?? stackOfMetadataError(options.metadata),
  });
  entries = [entry, ...entries].slice(0, MAX_ERROR_ENTRIES);
  console.error(`[ErrorLog] [${entry.category}] ${message}`, entry);
  notifyListeners();
  return entry;
}

/** The stored entries, newest first. */
export function getErrorEntries(): readonly ErrorLogEntry[] {
  return entries;
}

export function getIncidents(): readonly Incident[] {
  return incidents;
}

/** Adds an incident for the panel's Incidents tab (the newest first). */
export function addIncident(incident: Incident): void {
  incidents = [incident, ...incidents];
  notifyListeners();
}

export function clearErrorLog(): void {
  entries = [];
  incidents = [];
  notifyListeners();
}

/** Adds a listener called after every change; returns the function that removes it. */
export function subscribeErrorLog(listener: ErrorLogListener): () => void {
  listeners.add(listener);
  return () => {
    listeners.delete(listener);
  };
}

/** Number of entries that deserve the user's attention (everything but "info"). */
export function countErrorEntries(): number {
  return entries.filter((entry) => entry.severity !== "info").length;
}

// ---------------------------------------------------------------------------
// Texts and exports

const isoTime = (timestamp: number): string => new Date(timestamp).toISOString();

/** One entry as readable text: a header line, then the present details indented. */
export function formatErrorEntry(entry: ErrorLogEntry): string {
  const lines = [
    `[${isoTime(entry.timestamp)}] [${entry.severity.toUpperCase()}] [${entry.category}] ${entry.message}`,
  ];
  const addLine = (label: string, value: string | number | undefined, text = String(value)) => {
    if (value !== undefined && value !== "" && value !== 0) lines.push(`  ${label}: ${text}`);
  };
  addLine("Feature", entry.feature);
  addLine("File", entry.fileName);
  addLine("URL", entry.url, `${entry.method || "?"} ${entry.url}`);
  addLine("Status", entry.statusCode);
  addLine("Response", entry.responseBody, entry.responseBody?.slice(0, 200));
  addLine("Upload", entry.uploadStatus);
  addLine("Detail", entry.detail);
  if (entry.stack) {
    lines.push("  Stack:", ...entry.stack.split("\n").map((line) => `    ${line}`));
  }
  return lines.join("\n");
}

export function errorsAsText(list: readonly ErrorLogEntry[] = entries): string {
  return list.map(formatErrorEntry).join("\n\n---\n\n");
}

export function errorsAsJson(list: readonly ErrorLogEntry[] = entries): string {
  return JSON.stringify(list, null, 2);
}

const CSV_HEADER =
  "timestamp,severity,category,message,feature,fileName,url,method,statusCode,uploadStatus,detail";

const quoteCsv = (value: string): string => `"${value.replaceAll('"', '""')}"`;
const csvField = (value: string | number | undefined): string => {
  const text = value === undefined ? "" : String(value);
  return /[",\r\n]/.test(text) ? quoteCsv(text) : text;
};

export function errorsAsCsv(list: readonly ErrorLogEntry[] = entries): string {
  const rows = list.map((entry) =>
    [
      csvField(isoTime(entry.timestamp)),
      csvField(entry.severity),
      csvField(entry.category),
      quoteCsv(entry.message),
      csvField(entry.feature),
      csvField(entry.fileName),
      csvField(entry.url),
      csvField(entry.method),
      csvField(entry.statusCode),
      csvField(entry.uploadStatus),
      quoteCsv(entry.detail ?? ""),
    ].join(","),
  );
  return [CSV_HEADER, ...rows].join("\n");
}

/** Offers the text as a file download named `fileName`. */
export function downloadTextFile(text: string, fileName: string): void {
  const blob = new Blob([text], { type: "text/plain;charset=utf-8" });
  const address = URL.createObjectURL(blob);
  const link = document.createElement("a");
  link.href = address;
  link.download = fileName;
  link.style.display = "none";
  document.body.appendChild(link);
  try {
    link.click();
  } finally {
    link.remove();
    URL.revokeObjectURL(address);
  }
}

export function formatIncidentReport(incident: Incident): string {
  const header = [
    `INCIDENT: ${incident.label}`,
    `Time: ${isoTime(incident.timestamp)}`,
    `Feature: ${incident.feature}`,
    `Errors: ${incident.entries.length}`,
  ].join("\n");
  return `${header}\n\n${incident.entries.map(formatErrorEntry).join("\n\n")}`;
}

async function copyText(text: string): Promise<void> {
  try {
    await navigator.clipboard?.writeText(text);
  } catch {
    // Copying is a convenience; a missing or refused clipboard is not worth a message.
  }
}

export function copyErrorEntry(entry: ErrorLogEntry): Promise<void> {
  return copyText(formatErrorEntry(entry));
}

export function copyIncidentReport(incident: Incident): Promise<void> {
  return copyText(formatIncidentReport(incident));
}
