import type { ServerResponse } from "node:http";
import { afterAll, afterEach, beforeAll, beforeEach, describe, expect, it, vi } from "vitest";
import { getErrorEntries } from "../errors/errorLog";
import { setApiBaseUrl } from "../server/apiClient";
import { getAuthToken, setAuthToken } from "../server/token";
import { reply, startTestServer, unusedPortUrl, type TestServer } from "../testing/httpServer";
import { tokenExpiringIn } from "../testing/tokens";
import { advanceClockWithIo, settleIo, waitUntil } from "../testing/waitFor";
import { buildAnalysisRequest } from "./request";
import { runAnalysisStream, type AnalysisEvent, type AnalysisStreamHandle } from "./stream";
import { resetClientState } from "../testing/clientState";

const REQUEST = buildAnalysisRequest({ problem_statement: "Should we enter Spain?" });
const STORED = {
  id: "a1",
  recommendations: [{ id: "r1" }],
  termination_reason: "simple_completed",
};

const frame = (event: object): string => `data: ${JSON.stringify(event)}\n\n`;
const INCOMPLETE = "Analysis incomplete: No terminal event received from server";
const BODY_MISSING = "Stream connection failed: response body missing";

/** The text for a server the stream lost contact with, as the user reads it. */
const lostContact = (host: string, detail: string) =>
  `We hit a problem finalizing your analysis because this client lost contact with the Sagewell server (${host}). ` +
  "If the server accepted the run, Sagewell has preserved the completed output and will try to recover it automatically. " +
  `Check your connection and Settings > server URL before starting another run. Technical detail for support: ${detail}`;

/** A few loop turns between two writes, so the client receives them as separate chunks. */
async function betweenChunks(): Promise<void> {
  for (let turn = 0; turn < 3; turn += 1) await new Promise((resolve) => setImmediate(resolve));
}
const START = { type: "debate_start", analysis_id: "a1" };
const COMPLETE = { type: "complete", analysis_id: "a1", output: STORED };

/** What the stream answers: pieces written one by one, then an end, a drop or nothing. */
interface StreamScript {
  readonly status?: number;
  readonly parts?: readonly (string | Buffer)[];
  readonly finish?: "end" | "drop" | "hold";
}

let server: TestServer;
let script: StreamScript;
let storedAnalysis: { status: number; body: unknown };
/** Set once the client went away from the stream (its connection closed). */
let streamClosed: boolean;

async function playScript(response: ServerResponse): Promise<void> {
  response.once("close", () => {
    streamClosed = true;
  });
  response.writeHead(script.status ?? 200, { "Content-Type": "text/event-stream" });
  response.flushHeaders();
  for (const part of script.parts ?? []) {
    response.write(part);
    await betweenChunks();
  }
  if (script.finish === "drop") response.destroy();
  else if (script.finish !== "hold") response.end();
}

const scriptedServer: Parameters<TestServer["handle"]>[0] = (request, response) => {
  if (request.url === "/analysis/run/stream") return playScript(response);
  if (request.url.startsWith("/analysis/")) {
    return reply(response, storedAnalysis.status, storedAnalysis.body);
  }
  reply(response, 404, "no route");
};

beforeAll(async () => {
  server = await startTestServer(scriptedServer);
});
afterAll(() => server.close());

let events: AnalysisEvent[];
let failures: string[];
let handle: AnalysisStreamHandle | undefined;

beforeEach(() => {
  resetClientState(server.url);
  server.requests.length = 0;
  server.handle(scriptedServer);
  script = { parts: [], finish: "end" };
  storedAnalysis = { status: 404, body: { detail: "not found" } };
  events = [];
  failures = [];
  handle = undefined;
  streamClosed = false;
});
afterEach(() => {
  handle?.cancel();
  vi.useRealTimers();
});

function start(onEvent: (event: AnalysisEvent) => void = (event) => events.push(event)): void {
  handle = runAnalysisStream(REQUEST, onEvent, (message) => failures.push(message));
}

const types = () => events.map((event) => event.type);
const recoveryRequests = () =>
  server.requests.filter((r) => r.url.startsWith("/analysis/a")).length;
const finished = () =>
  failures.length > 0 ||
  events.some((event) => event.type === "complete" || event.type === "error");

describe("request", () => {
  it("posts the request as JSON with the bearer token", async () => {
    const token = tokenExpiringIn(3600);
    setAuthToken(token);
    script = { parts: [frame(COMPLETE)] };
    start();
    await waitUntil(finished);
    const [sent] = server.requests;
    expect(sent.method).toBe("POST");
    expect(sent.url).toBe("/analysis/run/stream");
    expect(sent.headers["content-type"]).toBe("application/json");
    expect(sent.headers.authorization).toBe(`Bearer ${token}`);
    expect(sent.body).toBe(JSON.stringify(REQUEST));
  });
});

describe("framing", () => {
  it("delivers a frame split over chunks once, after its blank line", async () => {
    const whole = frame(START) + frame(COMPLETE);
    script = {
      parts: [
        whole.slice(0, 7),
        whole.slice(7, whole.indexOf("\n") + 1),
        whole.slice(whole.indexOf("\n") + 1, 70),
        whole.slice(70),
      ],
    };
    start();
    await waitUntil(finished);
    await settleIo();
    expect(events).toEqual([START, COMPLETE]);
    expect(failures).toEqual([]);
  });

  it("keeps a multi-byte character that is split between chunks", async () => {
    const thinking = {
      type: "theory_unit_thinking_delta",
      analysis_id: "a1",
      delta: "Prix élevé 😀 ok",
    };
    const bytes = Buffer.from(frame(thinking) + frame(COMPLETE), "utf8");
    const emojiAt = bytes.indexOf(Buffer.from("😀", "utf8"));
    const eAt = bytes.indexOf(Buffer.from("é", "utf8"));
    script = {
      parts: [
        bytes.subarray(0, eAt + 1),
        bytes.subarray(eAt + 1, emojiAt + 2),
        bytes.subarray(emojiAt + 2),
      ],
    };
    start();
    await waitUntil(finished);
    expect(events[0]).toEqual(thinking);
  });

  it("delivers a last frame that has no blank line after it", async () => {
    script = { parts: [frame(START), `data: ${JSON.stringify(COMPLETE)}`] };
    start();
    await waitUntil(finished);
    expect(types()).toEqual(["debate_start", "complete"]);
    expect(failures).toEqual([]);
  });

  it("reads a CRLF body only at its end, as one frame", async () => {
    script = { parts: [`data: ${JSON.stringify(COMPLETE)}\r\n\r\n`] };
    start();
    await waitUntil(finished);
    expect(events).toEqual([COMPLETE]);

    events = [];
    script = {
      parts: [
        `data: ${JSON.stringify(START)}\r\n\r\n`,
        `data: ${JSON.stringify(COMPLETE)}\r\n\r\n`,
      ],
    };
    start();
    await waitUntil(finished);
    expect(events).toEqual([]);
    expect(failures).toEqual([INCOMPLETE]);
  });

  it("skips frames it cannot read and carries on", async () => {
    script = {
      parts: [
        ": keep-alive\n\n",
        `data:${JSON.stringify({ type: "no_blank" })}\n\n`,
        `event: progress\ndata: ${JSON.stringify({ type: "event_line" })}\n\n`,
        `id: 3\n\n`,
        "data: {not json\n\n",
        "data: [1,2]\n\n",
        'data: {"no_type":true}\n\n',
        frame({ type: "units_created" }),
        frame(COMPLETE),
      ],
    };
    start();
    await waitUntil(finished);
    expect(types()).toEqual(["units_created", "complete"]);
  });
});

describe("terminal events", () => {
  it("passes on events after an error event, without failure or recovery", async () => {
    const error = { type: "error", analysis_id: "a1", error_code: "http_error", stage: "theory" };
    script = {
      parts: [frame(START), frame(error), frame({ type: "termination", analysis_id: "a1" })],
    };
    start();
    await waitUntil(() => events.length === 3);
    await settleIo();
    expect(types()).toEqual(["debate_start", "error", "termination"]);
    expect(failures).toEqual([]);
    expect(recoveryRequests()).toBe(0);
  });

  it("recovers when the handler failed on the complete event", async () => {
    storedAnalysis = { status: 200, body: STORED };
    script = { parts: [frame(COMPLETE)] };
    start((event) => {
      events.push(event);
      if (event.type === "complete" && !event.recovered) throw new Error("view bug");
    });
    await waitUntil(() => events.length === 2);
    expect(events[1]).toMatchObject({ type: "complete", recovered: true });
    expect(failures).toEqual([]);
  });
});

describe("recovery", () => {
  it("turns an ended stream with an analysis id into one recovered complete", async () => {
    const token = tokenExpiringIn(3600);
    setAuthToken(token);
    storedAnalysis = { status: 200, body: STORED };
    script = { parts: [frame(START), frame({ type: "units_created", analysis_id: "a1" })] };
    start();
    await waitUntil(finished);
    await settleIo();
    expect(events.at(-1)).toEqual({
      type: "complete",
      analysis_id: "a1",
      recovered: true,
      output: STORED,
    });
    expect(events.filter((event) => event.type === "complete")).toHaveLength(1);
    expect(failures).toEqual([]);
    const lookup = server.requests.find((request) => request.url === "/analysis/a1");
    expect(lookup?.headers.authorization).toBe(`Bearer ${token}`);
  });

  it("prefers the id of a complete event's output", async () => {
    storedAnalysis = { status: 200, body: STORED };
    const failingComplete = { type: "complete", analysis_id: "a1", output: { id: "a2" } };
    script = { parts: [frame(START), frame(failingComplete)] };
    start((event) => {
      events.push(event);
      if (event.type === "complete" && !event.recovered) throw new Error("view bug");
    });
    await waitUntil(() => events.length === 3);
    expect(server.requests.at(-1)?.url).toBe("/analysis/a2");
  });

  it("fails an ended stream without any analysis id at once", async () => {
    script = { parts: [frame({ type: "debate_start" }), frame({ type: "x", analysis_id: "  " })] };
    start();
    await waitUntil(finished);
    expect(failures).toEqual([INCOMPLETE]);
    expect(recoveryRequests()).toBe(0);
    expect(getErrorEntries()).toMatchObject([
      { message: INCOMPLETE, category: "analysis", feature: "analysis-stream" },
    ]);
  });

  it("fails after four lookups that find nothing", async () => {
    vi.useFakeTimers({ toFake: ["setTimeout", "clearTimeout"] });
    script = { parts: [frame(START)] };
    start();
    await advanceClockWithIo(4700);
    expect(failures).toEqual([]);
    await advanceClockWithIo(100);
    expect(failures).toEqual([INCOMPLETE]);
    expect(recoveryRequests()).toBe(4);
    expect(getErrorEntries()).toMatchObject([
      { message: INCOMPLETE, metadata: { analysisId: "a1" } },
    ]);
  });

  it("recovers after the connection dropped mid-stream", async () => {
    storedAnalysis = { status: 200, body: STORED };
    script = { parts: [frame(START)], finish: "drop" };
    start();
    await waitUntil(finished);
    expect(types()).toEqual(["debate_start", "complete"]);
    expect(failures).toEqual([]);
    expect(getErrorEntries()).toEqual([]);
  });

  it("logs and reports a dropped connection that nothing recovers", async () => {
    script = { parts: [frame({ type: "debate_start" })], finish: "drop" };
    start();
    await waitUntil(finished);
    expect(failures).toHaveLength(1);
    const [entry] = getErrorEntries();
    // Node's fetch calls a dropped body "terminated" (browsers say "network error").
    expect(failures).toEqual(["terminated"]);
    expect(entry).toMatchObject({
      message: failures[0],
      category: "network",
      feature: "analysis-stream",
    });
    expect(entry.stack).toBeTruthy();
  });

  it("explains a server that cannot be reached", async () => {
    const nowhere = await unusedPortUrl();
    setApiBaseUrl(nowhere);
    start();
    await waitUntil(finished);
    expect(failures).toEqual([lostContact(new URL(nowhere).host, "fetch failed")]);
    expect(getErrorEntries()).toHaveLength(1);
  });
});

describe("cancel", () => {
  it("while the request is sent: no failure, no log", async () => {
    let requestClosed = false;
    server.handle((_request, response) => {
      response.once("close", () => {
        requestClosed = true;
      }); // never answers
    });
    start();
    await waitUntil(() => server.requests.length === 1);
    handle!.cancel();
    await waitUntil(() => requestClosed, "the cancelled request to be dropped");
    await settleIo();
    expect(failures).toEqual([]);
    expect(getErrorEntries()).toEqual([]);
  });

  it("while the body is read: no failure, no log and no recovery", async () => {
    script = { parts: [frame(START)], finish: "hold" };
    start();
    await waitUntil(() => events.length === 1);
    handle!.cancel();
    await waitUntil(() => streamClosed, "the cancelled stream to be dropped");
    await settleIo();
    expect(failures).toEqual([]);
    expect(getErrorEntries()).toEqual([]);
    expect(recoveryRequests()).toBe(0);
  });

  it("from inside the event handler stops the remaining frames", async () => {
    script = { parts: [frame(START) + frame({ type: "units_created" }) + frame(COMPLETE)] };
    start((event) => {
      events.push(event);
      handle!.cancel();
    });
    await waitUntil(() => streamClosed, "the stream to end");
    await settleIo();
    expect(types()).toEqual(["debate_start"]);
    expect(failures).toEqual([]);
  });
});

describe("refusals", () => {
  it.each<[string, number, string, string, number]>([
    ["a role refusal", 403, '{"detail":"Client role required"}', "Client role required", 0],
    [
      "a coded refusal",
      409,
      '{"error_code":"no_theory_agents","detail":"No published theory agent","stage":"catalogue"}',
      "[catalogue] No published theory agent See server logs for the full traceback.",
      1,
    ],
    ["an HTML error page", 502, "<html>Bad gateway</html>", "<html>Bad gateway</html>", 1],
    ["an empty answer", 503, "", "Analysis failed (503)", 1],
  ])("%s is reported, logged %i time(s)", async (_name, status, body, message, logged) => {
    server.handle((_request, response) => reply(response, status, body));
    start();
    await waitUntil(finished);
    await settleIo();
    expect(failures).toEqual([message]);
    expect(getErrorEntries()).toHaveLength(logged);
    if (logged) {
      expect(getErrorEntries()[0]).toMatchObject({
        message: `Analysis stream HTTP ${status}: ${message}`,
        category: "analysis",
        feature: "analysis-stream",
        statusCode: status,
        responseBody: body,
      });
    }
    expect(server.requests).toHaveLength(1);
  });

  it("a 401 clears the token and is logged", async () => {
    setAuthToken(tokenExpiringIn(3600));
    server.handle((_request, response) => reply(response, 401, '{"detail":"token has expired"}'));
    start();
    await waitUntil(finished);
    expect(failures).toEqual(["token has expired"]);
    expect(getAuthToken()).toBeUndefined();
    expect(getErrorEntries()).toHaveLength(1);
    expect(getErrorEntries()[0].responseBody).toBe('{"detail":"token has expired"}');
  });

  it("keeps 500 characters of a long refusal body in the log", async () => {
    const body = "e".repeat(800);
    server.handle((_request, response) => reply(response, 500, body));
    start();
    await waitUntil(finished);
    expect(failures).toEqual([body.slice(0, 500)]);
    expect(getErrorEntries()[0].responseBody).toHaveLength(500);
  });

  it("reports an answer without a body", async () => {
    server.handle((_request, response) => reply(response, 204));
    start();
    await waitUntil(finished);
    expect(failures).toEqual([BODY_MISSING]);
    expect(getErrorEntries()).toMatchObject([
      { message: BODY_MISSING, feature: "analysis-stream" },
    ]);
  });
});
