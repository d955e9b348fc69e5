// Turns each way an analysis can fail (a refused request, an "error" event, a
// broken connection) into one message that says what happened and what to do.

import { errorMessage, getApiBaseUrl, isRecord } from "../server/apiClient";

/** The fields of an "error" event or a refusal body; each given only when it is a text. */
export interface ServerErrorRecord {
  readonly error_code?: string;
  readonly detail?: string;
  readonly message?: string;
  readonly stage?: string;
}

const SEE_TRACEBACK = " See server logs for the full traceback.";
const EXCEPTION_PREFIX = "exception:";

const FIXED_CODE_TEXTS: Readonly<Record<string, string>> = {
  worker_terminated:
    "The analysis worker stopped before completing. Retry with a lower effort level, fewer theory units, or a smaller context payload.",
  stream_ended_unexpectedly:
    "Connection to the analysis stream closed before a final result was received. Retry the analysis; if the problem persists, check your network and the server logs.",
  serialize_failure:
    "The server produced a progress event it could not serialize. This is a server-side bug — retry the analysis and, if it recurs, capture the server log for the operator.",
};

export function explainErrorCode(code: string | undefined | null, detail: string): string {
  const text = detail.trim();
  if (code && Object.hasOwn(FIXED_CODE_TEXTS, code)) return FIXED_CODE_TEXTS[code];
  if (code === "http_error") {
    return text
      ? text + SEE_TRACEBACK
      : "The server returned an HTTP error without a detail message. See server logs.";
  }
  if (!code || code === "unknown") {
    return text || "The analysis engine reported an error without further detail. See server logs.";
  }
  if (code.startsWith(EXCEPTION_PREFIX)) {
    const name = code.slice(EXCEPTION_PREFIX.length);
    return text
      ? `${text} (${name}). See server logs for the full traceback.`
      : `The analysis engine raised a ${name} and could not recover. See server logs.`;
  }
  return text ? text + SEE_TRACEBACK : `Server reported error ${code}. See server logs.`;
}

export function describeAnalysisError(record: ServerErrorRecord): string {
  const detail = record.detail ?? record.message ?? "";
  const message = explainErrorCode(record.error_code, detail);
  const stage = record.stage;
  return stage && stage !== "analysis" ? `[${stage}] ${message}` : message;
}

const textOrUndefined = (value: unknown): string | undefined =>
  typeof value === "string" ? value : undefined;

function parseJson(text: string): unknown {
  try {
    return JSON.parse(text);
  } catch {
    return undefined;
  }
}

/** The message for a non-2xx answer to the stream request. */
export function describeRefusal(status: number, body: string): string {
  const statusLine = `Analysis failed (${status})`;
  const parsed = parseJson(body);
  if (parsed === undefined || parsed === null) {
    return body.trim() ? body.slice(0, 500) : statusLine;
  }
  const fields = isRecord(parsed) ? parsed : {};
  let message = statusLine;
  if (typeof fields.detail === "string") message = fields.detail;
  else if (fields.detail !== undefined && fields.detail !== null) {
    message = JSON.stringify(fields.detail);
  } else if (typeof fields.message === "string") message = fields.message;
  const code = textOrUndefined(fields.error_code);
  return code
    ? describeAnalysisError({
        error_code: code,
        detail: message,
        stage: textOrUndefined(fields.stage),
      })
    : message;
}

const LOST_CONTACT_WORDS = [
  "load failed",
  "failed to fetch",
  "networkerror",
  "network request failed",
  "fetch failed",
];

function serverHost(): string {
  const base = getApiBaseUrl();
  try {
    return new URL(base).host;
  } catch {
    return base;
  }
}

/** The message for a stream that failed without a response (no connection, dropped, timed out). */
export function describeStreamFailure(failure: unknown): string {
  const message = errorMessage(failure);
  const lower = message.toLowerCase();
  if (LOST_CONTACT_WORDS.some((word) => lower.includes(word))) {
    return (
      "We hit a problem finalizing your analysis because this client lost contact with the Sagewell server (" +
      serverHost() +
      "). If the server accepted the run, Sagewell has preserved the completed output and will try to recover it automatically. Check your connection and Settings > server URL before starting another run. Technical detail for support: " +
      message
    );
  }
  return message || "Stream connection failed";
}
