// Runs one analysis: posts the request, reads the server's event stream to its
// terminal event, recovers the stored analysis when the stream ends early, and
// reports every failure as one readable message.

import { logError } from "../errors/errorLog";
import {
  bearerHeaders,
  getApiBaseUrl,
  isRecord,
  isRoleError,
  recoverFinalAnalysis,
} from "../server/apiClient";
import { clearAuthToken } from "../server/token";
import { describeRefusal, describeStreamFailure } from "./failures";
import type { AnalysisRequest } from "./request";
import { FrameSplitter, frameData, parseData } from "./sseFraming";

/** One event of the stream: a JSON object with a text `type`; other fields depend on it. */
export interface AnalysisEvent {
  readonly type: string;
  readonly analysis_id?: unknown;
  readonly [field: string]: unknown;
}

export interface AnalysisStreamHandle {
  /** Aborts the request and the reading; nothing is reported afterwards. */
  cancel(): void;
}

export const STREAM_BODY_MISSING_TEXT = "Stream connection failed: response body missing";
export const STREAM_INCOMPLETE_TEXT =
  "Analysis incomplete: " + "No terminal event received from server";

const RESPONSE_BODY_LOG_LIMIT = 500;

const isAnalysisEvent = (value: unknown): value is AnalysisEvent =>
  isRecord(value) && typeof value.type === "string";

const isTerminal = (event: AnalysisEvent): boolean =>
  event.type === "complete" || event.type === "error";

/**
 * Starts the analysis in the background and returns its cancel handle at once.
 * `onEvent` receives every event in order (also the recovered "complete");
 * `onFailure` is called at most once, and never after a terminal event.
 */
export function runAnalysisStream(
  request: AnalysisRequest,
  onEvent: (event: AnalysisEvent) => void,
  onFailure: (message: string) => void,
): AnalysisStreamHandle {
  const abort = new AbortController();
  let cancelled = false;
  let analysisId: string | undefined;
  let terminalDelivered = false;
  let failed = false;

  const dispatch = (event: AnalysisEvent): void => {
    if (typeof event.analysis_id === "string" && event.analysis_id.trim() !== "") {
      analysisId = event.analysis_id;
    }
    if (
      event.type === "complete" &&
      isRecord(event.output) &&
      typeof event.output.id === "string"
    ) {
      analysisId = event.output.id;
    }
    try {
      onEvent(event);
    } catch {
      return; // A failing handler loses this event only; the stream goes on.
    }
    if (isTerminal(event)) terminalDelivered = true;
  };

  const fail = (message: string): void => {
    if (failed || cancelled || terminalDelivered) return;
    failed = true;
    try {
      onFailure(message);
    } catch {
      // The caller's problem; the stream is over either way.
    }
  };

  /** A stream that ended wrongly with nothing else to log: logged like the other failures. */
  const failLogged = (message: string): void => {
    if (failed || cancelled || terminalDelivered) return;
    logError(message, {
      category: "analysis",
      feature: "analysis-stream",
      ...(analysisId !== undefined ? { metadata: { analysisId } } : {}),
    });
    fail(message);
  };

  const dispatchData = (data: string | undefined): void => {
    if (cancelled || data === undefined) return;
    const event = parseData(data);
    if (isAnalysisEvent(event)) dispatch(event);
  };

  const recover = async (): Promise<boolean> =>
    analysisId !== undefined && (await recoverFinalAnalysis(analysisId, dispatch));

  const onConnectionFailure = async (failure: unknown): Promise<void> => {
    if (terminalDelivered || cancelled) return;
    if (await recover()) return;
    if (cancelled) return;
    const message = describeStreamFailure(failure);
    logError(message, {
      category: "network",
      feature: "analysis-stream",
      stack: failure instanceof Error ? failure.stack : undefined,
    });
    fail(message);
  };

  const onRefusal = async (response: Response): Promise<void> => {
    if (response.status === 401) clearAuthToken();
    const body = await response.text().catch(() => "");
    if (cancelled) return;
    const message = describeRefusal(response.status, body);
    if (!isRoleError(response.status, body)) {
      logError(`Analysis stream HTTP ${response.status}: ${message}`, {
        category: "analysis",
        feature: "analysis-stream",
        statusCode: response.status,
        responseBody: body.slice(0, RESPONSE_BODY_LOG_LIMIT),
      });
    }
    fail(message);
  };

  const readEvents = async (body: ReadableStream<Uint8Array>): Promise<void> => {
    const reader = body.getReader();
    const decoder = new TextDecoder("utf-8");
    const splitter = new FrameSplitter();
    for (;;) {
      const { done, value } = await reader.read();
      if (done) break;
      splitter.pushData(decoder.decode(value, { stream: true }), dispatchData);
    }
    splitter.pushData(decoder.decode(), dispatchData);
    dispatchData(frameData(splitter.finish()));
  };

  const run = async (): Promise<void> => {
    let response: Response;
    try {
      response = await fetch(`${getApiBaseUrl()}/analysis/run/stream`, {
        method: "POST",
        headers: { "Content-Type": "application/json", ...bearerHeaders() },
        body: JSON.stringify(request),
        mode: "cors",
        credentials: "omit",
        signal: abort.signal,
      });
    } catch (failure) {
      await onConnectionFailure(failure);
      return;
    }
    if (!response.ok) {
      await onRefusal(response);
      return;
    }
    if (!response.body) {
      failLogged(STREAM_BODY_MISSING_TEXT);
      return;
    }
    try {
      await readEvents(response.body);
    } catch (failure) {
      await onConnectionFailure(failure);
      return;
    }
    if (cancelled || terminalDelivered) return;
    if (await recover()) return;
    if (cancelled) return;
    failLogged(STREAM_INCOMPLETE_TEXT);
  };

  void run();
  return {
    cancel() {
      cancelled = true;
      abort.abort();
    },
  };
}
