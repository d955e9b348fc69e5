import { afterEach, beforeEach, describe, expect, test } from "vitest";
import { buildAnalysisRequest } from "../analysis/request";
import { resetApiBaseUrl, setApiBaseUrl } from "../server/apiClient";
import type { ConnectionState } from "../server/connection";
import { reply, startTestServer, unusedPortUrl, type TestServer } from "../testing/httpServer";
import { settleIo, waitUntil } from "../testing/waitFor";
import { RunControl, initialRunView } from "./runControl";
import type { Screen } from "./screens";
import { startAnalysis, type StartAnalysisContext } from "./startAnalysis";
import {
  NO_PRACTICALITY_AGENTS_TEXT,
  SERVER_UNREACHABLE_TEXT,
  type StartCatalogue,
} from "../brief/startRules";

const CATALOGUE: StartCatalogue = {
  theorySummary: { total_chunks: 120 },
  theoryAgentCount: 2,
  practicalityAgentCount: 1,
};

function harness(overrides: Partial<StartAnalysisContext> = {}) {
  const state = { view: initialRunView(), screen: "main" as Screen };
  const connection: ConnectionState[] = [];
  const control = new RunControl({
    updateRun: (change) => {
      state.view = change(state.view);
    },
    showScreen: (screen) => {
      state.screen = screen;
    },
  });
  const context: StartAnalysisContext = {
    catalogue: CATALOGUE,
    mode: "simple",
    automaticCoverage: true,
    buildRequest: () => buildAnalysisRequest({ problem_statement: "Open a second shop?" }),
    setConnection: (value) => connection.push(value),
    ...overrides,
  };
  return { state, connection, control, start: () => startAnalysis(control, context) };
}

const streamRequests = (server: TestServer) =>
  server.requests.filter((request) => request.url === "/analysis/run/stream");

let server: TestServer | undefined;

beforeEach(() => resetApiBaseUrl());

afterEach(async () => {
  await server?.close();
  server = undefined;
  resetApiBaseUrl();
});

describe("startAnalysis", () => {
  test("a refusal shows the error view and sends nothing, not even the probe", async () => {
    server = await startTestServer((_request, response) => reply(response, 200, { status: "ok" }));
    setApiBaseUrl(server.url);
    const { state, connection, start } = harness({
      mode: "full",
      catalogue: { ...CATALOGUE, practicalityAgentCount: 0 },
    });
    await start();
    expect(state.screen).toBe("analysis");
    expect(state.view.errorText).toBe(NO_PRACTICALITY_AGENTS_TEXT);
    expect(state.view.runState.phase).toBe("done");
    expect(server.requests).toEqual([]);
    expect(connection).toEqual([]);
  });

  test("an unreachable server ends the attempt before any request", async () => {
    setApiBaseUrl(await unusedPortUrl());
    const { state, connection, control, start } = harness();
    await start();
    expect(connection).toEqual(["connecting", "disconnected"]);
    expect(state.screen).toBe("analysis");
    expect(state.view.errorText).toBe(SERVER_UNREACHABLE_TEXT);
    expect(state.view.runState.phase).toBe("done");
    expect(state.view.lastRequest?.problem_statement).toBe("Open a second shop?");
    expect(control.runGeneration).toBe(0);
  });

  test("a reachable server gets the request and the events fold into the run", async () => {
    const frames = [
      { type: "debate_start", analysis_id: "a-7" },
      { type: "round_start", round: 1, aggregated_count: 2 },
      {
        type: "complete",
        analysis_id: "a-7",
        output: { id: "a-7", termination_reason: "simple_completed", recommendations: [] },
      },
    ];
    server = await startTestServer((request, response) => {
      if (request.url === "/health") return reply(response, 200, { status: "ok" });
      response.writeHead(200, { "Content-Type": "text/event-stream" });
      response.end(frames.map((frame) => `data: ${JSON.stringify(frame)}\n\n`).join(""));
    });
    setApiBaseUrl(server.url);
    const { state, connection, start } = harness();
    await start();
    expect(connection).toEqual(["connecting", "connected"]);
    expect(state.screen).toBe("analysis");
    await waitUntil(() => state.view.result !== null, "the result");
    expect(state.view.runState).toMatchObject({ phase: "done", round: 1, aggregatedCount: 2 });
    expect(state.view.result?.id).toBe("a-7");
    const [sent] = streamRequests(server);
    expect(JSON.parse(sent.body)).toEqual(state.view.lastRequest);
    await waitUntil(() => state.view.resultDialogOpen, "the result dialog", 3000);
  });

  test("a refused stream ends the run with the server's explanation", async () => {
    server = await startTestServer((request, response) => {
      if (request.url === "/health") return reply(response, 200, { status: "ok" });
      reply(response, 422, {
        error_code: "http_error",
        detail: "Brief too short.",
        stage: "intake",
      });
    });
    setApiBaseUrl(server.url);
    const { state, start } = harness();
    await start();
    await waitUntil(() => state.view.errorText !== null, "the failure");
    expect(state.view.errorText).toBe(
      "[intake] Brief too short. See server logs for the full traceback.",
    );
    expect(state.view.runState.phase).toBe("done");
  });

  test("a cancel while the probe runs makes the attempt stale: no stream is opened", async () => {
    let answerHealth: (() => void) | undefined;
    server = await startTestServer((request, response) => {
      if (request.url === "/health") {
        answerHealth = () => reply(response, 200, { status: "ok" });
        return;
      }
      reply(response, 500, "unexpected");
    });
    setApiBaseUrl(server.url);
    const { state, control, start } = harness();
    const attempt = start();
    await waitUntil(() => answerHealth !== undefined, "the probe");
    control.cancelAnalysis();
    answerHealth!();
    await attempt;
    await settleIo();
    expect(streamRequests(server)).toEqual([]);
    expect(state.screen).toBe("main");
    expect(state.view.runState.phase).toBe("initializing");
  });
});
