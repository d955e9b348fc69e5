import { afterAll, afterEach, beforeAll, beforeEach, describe, expect, it, vi } from "vitest";
import { reply, startTestServer, unusedPortUrl, type TestServer } from "../testing/httpServer";
import { tokenExpiringIn } from "../testing/tokens";
import { recordingHost } from "../testing/recordingSessionHost";
import { settleIo } from "../testing/waitFor";
import { getApiBaseUrl, setApiBaseUrl, type Agent } from "./apiClient";
import { clearAuthToken, getAuthToken, setAuthToken } from "./token";
import {
  describeLoginFailure,
  loadIdentity,
  logoutAction,
  restoreSession,
  submitLogin,
} from "./session";

const THEORY: Agent = {
  id: "t1",
  name: "Game theory",
  network_type: "theory",
  knowledge_base_ids: ["kb1"],
};
const PRACTICAL: Agent = {
  id: "p1",
  name: "Finance",
  network_type: "practicality",
  knowledge_base_ids: [],
};
const SUMMARY = {
  total_chunks: 40,
  total_tokens: 9000,
  total_categories: 1,
  total_documents: 3,
  categories: [],
};

type Answer = { status: number; body: unknown } | "drop";
let answers: Record<string, Answer>;
let server: TestServer;

beforeAll(async () => {
  server = await startTestServer((request, response) => {
    const answer = answers[`${request.method} ${request.url}`] ?? { status: 404, body: "no route" };
    if (answer === "drop") response.destroy();
    else reply(response, answer.status, answer.body);
  });
});
afterAll(() => server.close());

const identityFor = (role: string) => ({ username: "ann", role, client_id: "acme" });

beforeEach(() => {
  vi.spyOn(console, "error").mockImplementation(() => undefined);
  localStorage.clear();
  clearAuthToken();
  server.requests.length = 0;
  setApiBaseUrl(server.url);
  answers = {
    "GET /health": { status: 200, body: { status: "ok" } },
    "GET /agents?status=published": { status: 200, body: [THEORY, PRACTICAL] },
    "GET /knowledge-bases/theory-summary": { status: 200, body: SUMMARY },
    "GET /auth/me": { status: 200, body: identityFor("client") },
    "GET /clients/acme/data": {
      status: 200,
      body: [{ id: "d1", label: "Q4", content: "c", metadata: {} }],
    },
    "GET /scraped-sources": {
      status: 200,
      body: [{ id: "s1", url_or_query: "u", source_type: "url", status: "completed" }],
    },
  };
});
afterEach(() => clearAuthToken());

const requested = (route: string) =>
  server.requests.filter((request) => `${request.method} ${request.url}` === route).length;

describe("restoreSession", () => {
  it("does nothing without a stored token", async () => {
    const { host, calls } = recordingHost();
    await restoreSession(host);
    expect(calls).toEqual([]);
    expect(server.requests).toEqual([]);
  });

  it("goes straight to the main screen and loads the session data", async () => {
    setAuthToken(tokenExpiringIn(3600));
    answers["GET /agents?status=published"] = { status: 200, body: [PRACTICAL] };
    const { host, calls, named } = recordingHost();
    await restoreSession(host);
    await settleIo();
    expect(calls.slice(0, 4)).toEqual([
      ["setAgents", [PRACTICAL]],
      ["setNoTheoryAgents", true],
      ["showScreen", "main"],
      ["startDensityBounds", [PRACTICAL]],
    ]);
    expect(named("setTheorySummary")).toEqual([["setTheorySummary", SUMMARY]]);
    expect(named("setClientId")).toEqual([["setClientId", "acme"]]);
    expect(named("setSavedData")).toHaveLength(1);
    expect(named("showScreen")).toHaveLength(1);
  });

  it("ignores a failing theory summary", async () => {
    setAuthToken(tokenExpiringIn(3600));
    answers["GET /knowledge-bases/theory-summary"] = { status: 500, body: "down" };
    const { host, named } = recordingHost();
    await restoreSession(host);
    expect(named("showScreen")).toEqual([["showScreen", "main"]]);
    expect(named("setNoTheoryAgents")).toEqual([["setNoTheoryAgents", false]]);
    expect(named("setTheorySummary")).toEqual([]);
  });

  it.each([
    ["refused with 401", { status: 401, body: "invalid token" } as Answer, false],
    ["refused with 403", { status: 403, body: "forbidden" } as Answer, false],
    ["unreachable", "drop" as Answer, true],
    ["failing otherwise", { status: 500, body: "boom" } as Answer, true],
  ])("when the agents request is %s: login screen, token kept: %s", async (_name, answer, kept) => {
    setAuthToken(tokenExpiringIn(3600));
    answers["GET /agents?status=published"] = answer;
    const { host, calls } = recordingHost();
    await restoreSession(host);
    expect(calls).toEqual([["resetWorkspace"], ["showScreen", "login"]]);
    expect(localStorage.getItem("sagewell_token") !== null).toBe(kept);
  });
});

describe("loadIdentity", () => {
  it("loads saved data for a client and no web sources without asking", async () => {
    const { host, calls } = recordingHost();
    await loadIdentity(host);
    expect(calls).toEqual([
      ["setClientId", "acme"],
      ["setRole", "client"],
      ["setSavedData", [{ id: "d1", label: "Q4", content: "c", metadata: {} }]],
      ["setScrapedSources", []],
    ]);
    expect(requested("GET /scraped-sources")).toBe(0);
  });

  it("loads web sources for an operator, treating their failure as none", async () => {
    answers["GET /auth/me"] = { status: 200, body: identityFor("operator") };
    const first = recordingHost();
    await loadIdentity(first.host);
    expect(first.named("setScrapedSources")[0][1]).toHaveLength(1);
    answers["GET /scraped-sources"] = { status: 500, body: "down" };
    const second = recordingHost();
    await loadIdentity(second.host);
    expect(second.named("setScrapedSources")).toEqual([["setScrapedSources", []]]);
    expect(second.named("setSavedData")[0][1]).toHaveLength(1);
  });

  it("reads the identity from the token when /auth/me is missing", async () => {
    setAuthToken(tokenExpiringIn(3600, { sub: "acme", role: "client" }));
    delete answers["GET /auth/me"];
    const { host, named } = recordingHost();
    await loadIdentity(host);
    expect(named("setClientId")).toEqual([["setClientId", "acme"]]);
  });

  it.each([
    ["/auth/me", "GET /auth/me"],
    ["the saved-data list", "GET /clients/acme/data"],
  ])("clears everything when %s fails", async (_name, route) => {
    answers[route] = { status: 500, body: "boom" };
    const { host, calls } = recordingHost();
    await loadIdentity(host);
    expect(calls.slice(-4)).toEqual([
      ["setClientId", undefined],
      ["setRole", undefined],
      ["setSavedData", []],
      ["setScrapedSources", []],
    ]);
  });

  it("drops the answer of a load that a logout overtook", async () => {
    const { host, named } = recordingHost();
    const loading = loadIdentity(host);
    logoutAction(recordingHost().host);
    await loading;
    expect(named("setSavedData")).toEqual([]);
    expect(named("setClientId")).toEqual([]);
  });
});

describe("submitLogin", () => {
  const credentials = { username: "  ann ", password: " secret " };

  beforeEach(() => {
    answers["POST /auth/login"] = { status: 200, body: { access_token: tokenExpiringIn(3600) } };
  });

  it.each([
    ["a blank username", { username: "  ", password: "x" }],
    ["an empty password", { username: "ann", password: "" }],
  ])("does nothing with %s", async (_name, given) => {
    const { host, calls } = recordingHost();
    await submitLogin(host, given, "");
    expect(calls).toEqual([]);
    expect(server.requests).toEqual([]);
  });

  it.each(["ftp://host", "host:8787", "HTTP://host", "  mailto:x"])(
    "refuses the server URL %j without a request",
    async (url) => {
      const { host, calls } = recordingHost();
      await submitLogin(host, credentials, url);
      expect(calls).toEqual([["setLoginError", "Server URL must start with http:// or https://"]]);
      expect(server.requests).toEqual([]);
    },
  );

  it("signs in against the current server and hands over to the greeting", async () => {
    const { host, calls } = recordingHost();
    await submitLogin(host, credentials, "   ");
    expect(calls.slice(0, 3)).toEqual([
      ["setLoginBusy", true],
      ["setLoginError", ""],
      ["clearPassword"],
    ]);
    expect(calls.slice(-3)).toEqual([
      ["setTheorySummary", SUMMARY],
      ["showScreen", "login_fade_out"],
      ["setLoginBusy", false],
    ]);
    expect(JSON.parse(server.requests.find((r) => r.url === "/auth/login")!.body)).toEqual({
      username: "ann",
      password: " secret ",
    });
    expect(getAuthToken()).toBeDefined();
    expect(localStorage.getItem("sagewell_api_url")).toBeNull();
  });

  it("stores and activates an answering URL before a refused password", async () => {
    answers["POST /auth/login"] = {
      status: 401,
      body: '{"detail":"incorrect username or password"}',
    };
    setApiBaseUrl("http://127.0.0.1:9");
    const { host, named, calls } = recordingHost();
    await submitLogin(host, credentials, ` ${server.url}/ `);
    expect(localStorage.getItem("sagewell_api_url")).toBe(server.url);
    expect(getApiBaseUrl()).toBe(server.url);
    expect(named("setLoginError").at(-1)).toEqual([
      "setLoginError",
      'API Error 401: {"detail":"incorrect username or password"}',
    ]);
    expect(named("clearPassword")).toEqual([]);
    expect(calls.at(-1)).toEqual(["setLoginBusy", false]);
  });

  it("reports an unreachable server and stores nothing", async () => {
    const nowhere = await unusedPortUrl();
    const { host, calls } = recordingHost();
    await submitLogin(host, credentials, nowhere);
    expect(calls).toEqual([
      ["setLoginBusy", true],
      ["setLoginError", ""],
      ["setLoginError", "Failed to connect to server"],
      ["setLoginBusy", false],
    ]);
    expect(localStorage.getItem("sagewell_api_url")).toBeNull();
  });

  it("shows a clear failure for a sign-in answer whose token is not text", async () => {
    answers["POST /auth/login"] = { status: 200, body: { access_token: 12345 } };
    const { host, named, calls } = recordingHost();
    await submitLogin(host, credentials, "");
    expect(named("setLoginError").at(-1)).toEqual([
      "setLoginError",
      "Sign-in failed: the server sent no access token",
    ]);
    expect(named("showScreen")).toEqual([]);
    expect(named("clearPassword")).toEqual([]);
    expect(calls.at(-1)).toEqual(["setLoginBusy", false]);
    expect(localStorage.getItem("sagewell_token")).toBeNull();
    expect(server.requests.map((request) => request.url)).toEqual(["/health", "/auth/login"]);
  });

  it("keeps the token when the agents request fails after sign-in", async () => {
    answers["GET /agents?status=published"] = { status: 500, body: "catalogue down" };
    const { host, named } = recordingHost();
    await submitLogin(host, credentials, "");
    expect(named("setLoginError").at(-1)).toEqual([
      "setLoginError",
      "API Error 500: catalogue down",
    ]);
    expect(named("showScreen")).toEqual([]);
    expect(getAuthToken()).toBeDefined();
  });

  it.each([
    [new TypeError("Failed to fetch"), "Failed to connect to server"],
    [
      new TypeError("NetworkError when attempting to fetch resource."),
      "Failed to connect to server",
    ],
    [new TypeError("Load failed"), "Failed to connect to server"],
    [new TypeError("failed to fetch"), "failed to fetch"],
    [new Error(""), "Login failed"],
    [new Error("API Error 401: nope"), "API Error 401: nope"],
  ])("explains %s as %j", (error, text) => {
    expect(describeLoginFailure(error)).toBe(text);
  });
});

describe("logoutAction", () => {
  it("stops the monitor, forgets the token, resets and starts over", () => {
    setAuthToken(tokenExpiringIn(3600));
    const { host, calls } = recordingHost();
    logoutAction(host);
    expect(calls).toEqual([
      ["monitor.reset"],
      ["showScreen", "login"],
      ["clearUsername"],
      ["clearPassword"],
      ["setLoginError", ""],
      ["resetWorkspace"],
      ["monitor.start"],
    ]);
    expect(localStorage.getItem("sagewell_token")).toBeNull();
    expect(server.requests).toEqual([]);
  });
});
