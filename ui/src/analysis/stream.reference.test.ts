// The stream reader against the real reference server: Quick and Deep runs end to
// end, and every fault the server can put into a stream (armed for the account's
// next stream request, since the reader sends no headers of its own).

import { afterAll, afterEach, beforeAll, beforeEach, describe, expect, it } from "vitest";
import {
  DEFAULT_DENSITY_BOUNDS,
  defaultInputs,
  requestFieldsFromInputs,
  type AnalysisMode,
} from "../brief/runInputs";
import { getErrorEntries } from "../errors/errorLog";
import { apiRequest, fetchAnalysis, isRecord, setApiBaseUrl } from "../server/apiClient";
import { loginWithPassword } from "../server/auth";
import { clearAuthToken, getAuthToken, setAuthToken } from "../server/token";
import {
  referenceServerSkipReason,
  startReferenceServer,
  type ReferenceServer,
} from "../testing/referenceServer";
import { tokenExpiringIn } from "../testing/tokens";
import { settleIo, waitUntil } from "../testing/waitFor";
import { describeAnalysisError, type ServerErrorRecord } from "./failures";
import { buildAnalysisRequest, type AnalysisRequest } from "./request";
import { normalizeAnalysisResult, terminationLabel } from "./result";
import {
  runAnalysisStream,
  STREAM_INCOMPLETE_TEXT,
  type AnalysisEvent,
  type AnalysisStreamHandle,
} from "./stream";
import { resetClientState } from "../testing/clientState";

if (referenceServerSkipReason) {
  console.warn(`skipping reference server stream tests: ${referenceServerSkipReason}`);
}

const CLIENT = {
  username: "rita",
  password: "stream of events",
  role: "client",
  clientId: "acme",
} as const;

// Multi-byte characters in the brief reach many frames (thinking text, the record).
const BRIEF = "Should we open a second café in Lyon for €250,000 before the 2027 season?";

/** The body the input screen sends for a fresh Quick or Deep run. */
function requestFor(mode: AnalysisMode, problemStatement = BRIEF): AnalysisRequest {
  const inputs = { ...defaultInputs(), problemStatement, mode };
  return buildAnalysisRequest(requestFieldsFromInputs(inputs, [], null, DEFAULT_DENSITY_BOUNDS));
}

const QUICK = requestFor("simple");
const DEEP = requestFor("full");

// Looking up a record that is not there takes four tries over about five seconds.
const UNRECOVERABLE_MS = 12000;

interface Run {
  readonly events: AnalysisEvent[];
  readonly failures: string[];
}

let handle: AnalysisStreamHandle | undefined;

const isTerminal = (event: AnalysisEvent) => event.type === "complete" || event.type === "error";
const completes = (run: Run) => run.events.filter((event) => event.type === "complete");
const types = (events: readonly AnalysisEvent[]) => events.map((event) => event.type);

/**
 * Runs one analysis until it is over for the reader (a terminal event or the failure),
 * plus `moreEvents` that may follow a terminal event, then waits a little longer so
 * that anything delivered by mistake afterwards (a second "complete", a late failure)
 * is caught by the assertions.
 */
async function runToEnd(
  request: AnalysisRequest,
  { moreEvents = 0, timeoutMs = 5000 } = {},
): Promise<Run> {
  const run: Run = { events: [], failures: [] };
  handle = runAnalysisStream(
    request,
    (event) => run.events.push(event),
    (message) => run.failures.push(message),
  );
  await waitUntil(
    () => {
      if (run.failures.length > 0) return true;
      const terminalAt = run.events.findIndex(isTerminal);
      return terminalAt !== -1 && run.events.length > terminalAt + moreEvents;
    },
    "the end of the run",
    timeoutMs,
  );
  await settleIo();
  await new Promise((resolve) => setTimeout(resolve, 150));
  return run;
}

/** The run's analysis id as its events carry it. */
function analysisIdOf(run: Run): string {
  const id = run.events[0]?.analysis_id;
  if (typeof id !== "string") throw new Error("the run carried no analysis id");
  return id;
}

/** The output of the run's only "complete" event, checked against the stored record. */
async function expectStoredOutput(run: Run): Promise<Record<string, unknown>> {
  const [complete] = completes(run);
  expect(completes(run)).toHaveLength(1);
  expect(run.failures).toEqual([]);
  const output = complete.output;
  if (!isRecord(output)) throw new Error("complete carried no output");
  expect(output.id).toBe(analysisIdOf(run));
  expect(complete.analysis_id).toBe(output.id);
  expect(await fetchAnalysis(String(output.id))).toEqual(output);
  return output;
}

/** Events with the run's own id replaced (simulation ids carry it too), to compare runs of the same request. */
const withoutRunId = (events: readonly AnalysisEvent[], id: string) =>
  JSON.parse(
    JSON.stringify(events).replaceAll(id, "<run>").replaceAll(id.replace(/^an-/, ""), "<run>"),
  ) as unknown;

const streamedBeforeEnd = (run: Run) => run.events.filter((event) => event.type !== "complete");

/** The fields of an "error" event that the failure text reads, each only when a text. */
function errorRecordOf(event: AnalysisEvent): ServerErrorRecord {
  const fields = ["error_code", "detail", "message", "stage"] as const;
  return Object.fromEntries(
    fields.filter((field) => typeof event[field] === "string").map((f) => [f, event[f]]),
  ) as ServerErrorRecord;
}

describe.skipIf(referenceServerSkipReason !== undefined)(
  "stream against the reference server",
  () => {
    let server: ReferenceServer;
    let clientToken: string;

    beforeAll(async () => {
      server = await startReferenceServer({ accounts: [CLIENT], testFaults: true });
      setApiBaseUrl(server.url);
      clientToken = (await loginWithPassword(CLIENT.username, CLIENT.password)).access_token!;
      clearAuthToken();
    });
    afterAll(() => server?.stop());

    beforeEach(() => {
      resetClientState(server.url);
      setAuthToken(clientToken);
      handle = undefined;
    });
    afterEach(async () => {
      handle?.cancel();
      // A test that failed before its stream started must not leave its fault armed.
      setAuthToken(clientToken);
      await apiRequest("/testing/faults", { method: "DELETE" });
      clearAuthToken();
    });

    /** Arms a fault (the keys of the server's fault headers) for the client's next stream. */
    async function armFault(fault: Record<string, unknown>): Promise<void> {
      const answer = await apiRequest<{ armed?: string }>("/testing/faults", {
        method: "POST",
        body: JSON.stringify(fault),
      });
      expect(answer.armed).toBe(String(fault.mode).split(":")[0]);
    }

    describe("whole runs", () => {
      it.each([
        ["Quick", QUICK, "simple"],
        ["Deep", DEEP, "full"],
      ])(
        "a %s run ends in one complete holding the stored record",
        async (_name, request, mode) => {
          const run = await runToEnd(request);
          const output = await expectStoredOutput(run);
          expect(run.events.at(-1)?.type).toBe("complete");
          expect(run.events.at(-1)?.recovered).toBeUndefined();
          const id = analysisIdOf(run);
          expect(run.events.every((event) => event.analysis_id === id)).toBe(true);
          expect(getErrorEntries()).toEqual([]);

          const result = normalizeAnalysisResult(output);
          expect(result.mode_used).toBe(mode);
          expect(output.problem_statement).toBe(BRIEF);
          expect(result.recommendations.length).toBeGreaterThan(0);
          // A reason the interface has a label for, not a raw code.
          expect(terminationLabel(result.termination_reason)).not.toBe(result.termination_reason);
          expect(types(run.events)).toEqual(
            expect.arrayContaining([
              "debate_start",
              "theory_unit_started",
              "theory_unit_thinking_delta",
              "solution_generated",
              "termination",
            ]),
          );
        },
      );
    });

    describe("refusals", () => {
      it.each<[string, Record<string, unknown>, string, number]>([
        [
          "an HTML page, cut to 500 characters",
          { status: 503, body: `<html><body>${"Service restarting. ".repeat(40)}</body></html>` },
          `<html><body>${"Service restarting. ".repeat(40)}</body></html>`.slice(0, 500),
          1,
        ],
        ["an empty body", { status: 502, body: "" }, "Analysis failed (502)", 1],
        ["a blank body", { status: 502, body: " \n " }, "Analysis failed (502)", 1],
        [
          "a worker code, whatever its detail",
          {
            status: 500,
            body: '{"error_code":"worker_terminated","detail":"Out of memory","stage":"analysis"}',
          },
          "The analysis worker stopped before completing. Retry with a lower effort level, fewer theory units, or a smaller context payload.",
          1,
        ],
        [
          "a list as detail",
          { status: 422, body: '{"detail":[{"loc":["body","x"],"msg":"field required"}]}' },
          '[{"loc":["body","x"],"msg":"field required"}]',
          1,
        ],
        [
          "a role refusal, not logged",
          { status: 403, body: '{"detail":"Client role required"}' },
          "Client role required",
          0,
        ],
      ])("%s", async (_name, fault, message, logged) => {
        await armFault({ mode: "refuse", ...fault });
        const run = await runToEnd(QUICK);
        expect(run.events).toEqual([]);
        expect(run.failures).toEqual([message]);
        expect(getErrorEntries()).toHaveLength(logged);
        if (logged) {
          const body = String(fault.body);
          expect(getErrorEntries()[0]).toMatchObject({
            message: `Analysis stream HTTP ${fault.status}: ${message}`,
            category: "analysis",
            feature: "analysis-stream",
            statusCode: fault.status,
            responseBody: body.slice(0, 500),
          });
        }
        expect(getAuthToken()).toBe(clientToken);
      });

      it("a 401 clears the token and is logged once", async () => {
        await armFault({ mode: "refuse", status: 401, body: '{"detail":"Token has expired"}' });
        const run = await runToEnd(QUICK);
        expect(run.failures).toEqual(["Token has expired"]);
        expect(getAuthToken()).toBeUndefined();
        expect(getErrorEntries()).toHaveLength(1);
      });

      it("the server's own refusal of a forged token clears it", async () => {
        setAuthToken(tokenExpiringIn(3600, { sub: CLIENT.username, role: "client" }));
        const run = await runToEnd(QUICK);
        expect(run.failures).toHaveLength(1);
        expect(run.failures[0]).toMatch(/invalid token/i);
        expect(getAuthToken()).toBeUndefined();
        expect(getErrorEntries()).toHaveLength(1);
      });

      it("the server's coded refusal of unknown theory agents names its stage", async () => {
        const request = buildAnalysisRequest({
          ...QUICK,
          theory_network_density: null,
          enabled_theory_agent_ids: ["no-such-agent"],
        });
        const run = await runToEnd(request);
        expect(run.failures).toEqual([
          "[theory_selection] None of the selected theory agents is a published theory framework. See server logs for the full traceback.",
        ]);
        expect(getErrorEntries()).toHaveLength(1);
        expect(getErrorEntries()[0]).toMatchObject({ statusCode: 422, category: "analysis" });
      });
    });

    describe("error events", () => {
      it.each<[string, Record<string, unknown>, string]>([
        [
          "an exception with its detail, in a named stage, with two events after it",
          {
            code: "exception:TimeoutError",
            stage: "theory",
            detail: "Model call timed out after 30 s",
            continue: 2,
          },
          "[theory] Model call timed out after 30 s (TimeoutError). See server logs for the full traceback.",
        ],
        [
          "a worker stop, detail not shown",
          { code: "worker_terminated", detail: "killed by signal 9", continue: 0 },
          "The analysis worker stopped before completing. Retry with a lower effort level, fewer theory units, or a smaller context payload.",
        ],
        [
          "an HTTP error without detail, in a named stage, with one event after it",
          { code: "http_error", stage: "practicality", continue: 1 },
          "[practicality] The server returned an HTTP error without a detail message. See server logs.",
        ],
        [
          "an unknown code with only a message",
          { code: "unknown", message: "Budget of model calls used up" },
          "Budget of model calls used up",
        ],
      ])("%s", async (_name, fault, text) => {
        const after = 6;
        const moreEvents = Number(fault.continue ?? 0);
        await armFault({ mode: "error-event", after, ...fault });
        const run = await runToEnd(QUICK, { moreEvents });
        const errorAt = run.events.findIndex((event) => event.type === "error");
        expect(errorAt).toBe(after);
        expect(run.events).toHaveLength(after + 1 + moreEvents);
        expect(describeAnalysisError(errorRecordOf(run.events[errorAt]))).toBe(text);
        // The run is over for the reader: no failure, no recovery, nothing logged.
        expect(completes(run)).toEqual([]);
        expect(run.failures).toEqual([]);
        expect(getErrorEntries()).toEqual([]);
        // A failed run leaves no record behind.
        await expect(fetchAnalysis(analysisIdOf(run))).resolves.toBeUndefined();
      });
    });

    describe("streams that end early", () => {
      const EARLY = 40;

      it.each([
        ["ends", "end-after"],
        ["drops the connection", "drop"],
      ])("a stream that %s after a stored run delivers the record once", async (_name, mode) => {
        await armFault({ mode, after: EARLY, stored: true });
        const run = await runToEnd(QUICK);
        expect(run.events).toHaveLength(EARLY + 1);
        expect(run.events.at(-1)).toMatchObject({ type: "complete", recovered: true });
        await expectStoredOutput(run);
        expect(getErrorEntries()).toEqual([]);
      });

      it(
        "a stream that ends with nothing stored is incomplete, and logged",
        async () => {
          await armFault({ mode: "end-after", after: EARLY, stored: false });
          const run = await runToEnd(QUICK, { timeoutMs: UNRECOVERABLE_MS });
          expect(run.events).toHaveLength(EARLY);
          expect(run.failures).toEqual([STREAM_INCOMPLETE_TEXT]);
          expect(getErrorEntries()).toMatchObject([
            { message: STREAM_INCOMPLETE_TEXT, category: "analysis", feature: "analysis-stream" },
          ]);
        },
        UNRECOVERABLE_MS + 3000,
      );

      it("a stream that ends before any event cannot be recovered, even when stored", async () => {
        await armFault({ mode: "end-after", after: 0, stored: true });
        const run = await runToEnd(QUICK);
        expect(run.events).toEqual([]);
        expect(run.failures).toEqual([STREAM_INCOMPLETE_TEXT]);
      });

      it(
        "a dropped connection with nothing stored is reported and logged once",
        async () => {
          await armFault({ mode: "drop", after: EARLY, stored: false });
          const run = await runToEnd(QUICK, { timeoutMs: UNRECOVERABLE_MS });
          expect(run.events).toHaveLength(EARLY);
          expect(run.failures).toHaveLength(1);
          expect(run.failures[0]).not.toBe(STREAM_INCOMPLETE_TEXT);
          const entries = getErrorEntries();
          expect(entries).toHaveLength(1);
          expect(entries[0]).toMatchObject({
            message: run.failures[0],
            category: "network",
            feature: "analysis-stream",
          });
          expect(entries[0].stack).toBeTruthy();
        },
        UNRECOVERABLE_MS + 3000,
      );
    });

    describe("framing faults", () => {
      let plain: Run;

      beforeAll(async () => {
        setAuthToken(clientToken);
        plain = await runToEnd(QUICK);
        clearAuthToken();
      });

      it.each(["split-utf8", "comments", "malformed"])(
        "%s: the same events as a plain run, then the stored record",
        async (mode) => {
          // Frames with multi-byte characters, which split-utf8 cuts inside a character.
          expect(JSON.stringify(streamedBeforeEnd(plain))).toMatch(/café|€/);
          await armFault({ mode });
          const run = await runToEnd(QUICK);
          await expectStoredOutput(run);
          expect(withoutRunId(streamedBeforeEnd(run), analysisIdOf(run))).toEqual(
            withoutRunId(streamedBeforeEnd(plain), analysisIdOf(plain)),
          );
          expect(getErrorEntries()).toEqual([]);
        },
      );

      it("crlf: no frame before the end, then one unreadable frame: incomplete", async () => {
        await armFault({ mode: "crlf" });
        const run = await runToEnd(QUICK);
        expect(run.events).toEqual([]);
        expect(run.failures).toEqual([STREAM_INCOMPLETE_TEXT]);
      });
    });
  },
);
