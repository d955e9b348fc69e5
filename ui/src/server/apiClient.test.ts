import { afterAll, afterEach, beforeAll, beforeEach, describe, expect, it, vi } from "vitest";
import { getErrorEntries } from "../errors/errorLog";
import { reply, startTestServer, unusedPortUrl, type TestServer } from "../testing/httpServer";
import { tokenExpiringIn } from "../testing/tokens";
import { advanceClockWithIo } from "../testing/waitFor";
import {
  apiRequest,
  defaultApiBaseUrl,
  errorMessage,
  fetchAnalysis,
  getApiBaseUrl,
  getDensityBounds,
  hasApiBaseUrlOverride,
  isNetworkFailure,
  isRetryableStatus,
  isRoleError,
  isTokenError,
  listClientData,
  normalizeBaseUrl,
  recoverFinalAnalysis,
  resetApiBaseUrl,
  setApiBaseUrl,
  supportMailtoLink,
  type RecoveredCompleteEvent,
} from "./apiClient";
import { getAuthToken, setAuthToken } from "./token";
import { resetClientState } from "../testing/clientState";

let server: TestServer;

beforeAll(async () => {
  server = await startTestServer((_request, response) => reply(response, 200, { ok: true }));
});
afterAll(() => server.close());

beforeEach(() => {
  resetClientState(server.url);
  server.requests.length = 0;
  server.handle((_request, response) => reply(response, 200, { ok: true }));
});
afterEach(() => {
  vi.useRealTimers();
});

describe("base URL", () => {
  it.each([
    ["  https://x.test/api//  ", "https://x.test/api"],
    ["https://x.test", "https://x.test"],
    ["https://x.test/", "https://x.test"],
    ["\thttp://h:8/p/q///\n", "http://h:8/p/q"],
    ["https://x.test/a/ /", "https://x.test/a/ "],
    ["ftp://odd", "ftp://odd"],
    ["", ""],
  ])("normalizeBaseUrl(%j) = %j", (input, expected) => {
    expect(normalizeBaseUrl(input)).toBe(expected);
  });

  it.each([
    [
      { startupUrl: "http://127.0.0.1:8788", apiBaseUrl: "https://a.test" },
      "http://127.0.0.1:8788",
    ],
    [{ startupUrl: "", apiBaseUrl: "https://a.test" }, "https://a.test"],
    [{ apiBaseUrl: "https://a.test", apiUrl: "https://b.test" }, "https://a.test"],
    [{ apiBaseUrl: "", apiUrl: "https://b.test/" }, "https://b.test/"],
    [{ platform: "web" }, "http://127.0.0.1:8787"],
    [{ platform: "desktop" }, "http://127.0.0.1:8787"],
    [{}, "http://127.0.0.1:8787"],
  ])("defaultApiBaseUrl(%j) = %j", (settings, expected) => {
    expect(defaultApiBaseUrl(settings)).toBe(expected);
  });

  it("uses a stored override at start-up without blanks and trailing slashes", async () => {
    localStorage.setItem("sagewell_api_url", `  ${server.url}/api//  `);
    vi.resetModules();
    const fresh = await import("./apiClient");
    expect(fresh.getApiBaseUrl()).toBe(`${server.url}/api`);
    expect(fresh.hasApiBaseUrlOverride()).toBe(true);
    await fresh.apiRequest("/history");
    expect(server.requests.at(-1)?.url).toBe("/api/history");
  });

  it("treats an empty stored override as absent", async () => {
    localStorage.setItem("sagewell_api_url", "");
    vi.resetModules();
    const fresh = await import("./apiClient");
    expect(fresh.getApiBaseUrl()).toBe(normalizeBaseUrl(defaultApiBaseUrl()));
    expect(fresh.hasApiBaseUrlOverride()).toBe(false);
  });

  describe("with the address the desktop shell was started for", () => {
    afterEach(() => {
      Reflect.deleteProperty(window, "__SAGEWELL_START__");
    });

    async function loadWithShellAddress(settings: unknown) {
      Object.defineProperty(window, "__SAGEWELL_START__", { value: settings, configurable: true });
      vi.resetModules();
      return import("./apiClient");
    }

    it("uses it as the default, and Reset returns to it", async () => {
      const fresh = await loadWithShellAddress({ serverUrl: `${server.url}/` });
      expect(fresh.getApiBaseUrl()).toBe(server.url);
      expect(fresh.hasApiBaseUrlOverride()).toBe(false);
      localStorage.setItem("sagewell_api_url", "https://elsewhere.test");
      fresh.resetApiBaseUrl();
      expect(fresh.getApiBaseUrl()).toBe(server.url);
    });

    it("never overrides nor overwrites the address the user stored", async () => {
      localStorage.setItem("sagewell_api_url", "https://chosen.test");
      const fresh = await loadWithShellAddress({ serverUrl: server.url });
      expect(fresh.getApiBaseUrl()).toBe("https://chosen.test");
      expect(localStorage.getItem("sagewell_api_url")).toBe("https://chosen.test");
    });

    it.each([[{ serverUrl: 42 }], [{ serverUrl: " " }], ["http://x.test"], [null]])(
      "ignores the malformed setting %j",
      async (settings) => {
        const fresh = await loadWithShellAddress(settings);
        expect(fresh.getApiBaseUrl()).toBe("http://127.0.0.1:8787");
      },
    );
  });

  it("reset deletes the override and returns to the default", () => {
    localStorage.setItem("sagewell_api_url", "https://elsewhere.test");
    expect(hasApiBaseUrlOverride()).toBe(true);
    resetApiBaseUrl();
    expect(localStorage.getItem("sagewell_api_url")).toBeNull();
    expect(getApiBaseUrl()).toBe(normalizeBaseUrl(defaultApiBaseUrl()));
  });
});

describe("failure tests", () => {
  it.each([
    [403, "Client Role Required", true],
    [403, '{"detail":"operator role required"}', true],
    [403, "forbidden", false],
    [401, "client role required", false],
  ])("isRoleError(%i, %j) = %s", (status, body, expected) => {
    expect(isRoleError(status, body)).toBe(expected);
  });

  it.each([
    [401, '{"detail":"Token has expired"}', true],
    [401, "invalid token", true],
    [401, "Missing authorization token", true],
    [401, "incorrect username or password", false],
    [403, "token has expired", false],
  ])("isTokenError(%i, %j) = %s", (status, body, expected) => {
    expect(isTokenError(status, body)).toBe(expected);
  });

  it.each([
    [new TypeError("Failed to fetch"), true],
    [new TypeError("fetch failed"), true],
    [new Error("Load failed"), true],
    [new Error("NetworkError when attempting to fetch resource."), true],
    [new Error("Network request failed"), true],
    [new DOMException("The operation was aborted.", "AbortError"), true],
    ["Request Timeout", true],
    [new Error("API Error 500: boom"), false],
    [undefined, false],
  ])("isNetworkFailure(%s) = %s", (error, expected) => {
    expect(isNetworkFailure(error)).toBe(expected);
  });

  it("retries exactly the transient statuses", () => {
    const retryable = Array.from({ length: 600 }, (_, status) => status).filter(isRetryableStatus);
    expect(retryable).toEqual([408, 429, 502, 503, 504]);
  });

  it("errorMessage reads errors and other values", () => {
    expect(errorMessage(new Error("x"))).toBe("x");
    expect(errorMessage(42)).toBe("42");
  });
});

describe("apiRequest over HTTP", () => {
  it("sends JSON headers and the bearer token, and returns the parsed answer", async () => {
    const token = tokenExpiringIn(3600);
    setAuthToken(token);
    server.handle((_request, response) => reply(response, 200, { items: [1, 2] }));
    await expect(apiRequest("/history?page=2")).resolves.toEqual({ items: [1, 2] });
    const [sent] = server.requests;
    expect(sent.method).toBe("GET");
    expect(sent.url).toBe("/history?page=2");
    expect(sent.headers["content-type"]).toBe("application/json");
    expect(sent.headers.authorization).toBe(`Bearer ${token}`);
  });

  it("sends the caller's method and body, and no Authorization without a token", async () => {
    await apiRequest("/scraped-sources", { method: "post", body: '{"a":1}' });
    const [sent] = server.requests;
    expect(sent.method).toBe("POST");
    expect(sent.body).toBe('{"a":1}');
    expect(sent.headers.authorization).toBeUndefined();
  });

  it("lets the caller's headers replace the content type", async () => {
    await apiRequest("/x", { headers: { "content-type": "text/plain" } });
    expect(server.requests[0].headers["content-type"]).toBe("text/plain");
  });

  it("fails in the JSON reader for a 204 with an empty body, without logging", async () => {
    server.handle((_request, response) => reply(response, 204));
    await expect(apiRequest("/history/1", { method: "DELETE" })).rejects.toBeInstanceOf(
      SyntaxError,
    );
    expect(getErrorEntries()).toEqual([]);
  });

  it("logs a refusal once with the request details and raises the full body", async () => {
    const body = "x".repeat(700);
    server.handle((_request, response) => reply(response, 500, body));
    await expect(apiRequest("/history?q=a", { method: "delete" })).rejects.toThrow(
      `API Error 500: ${body}`,
    );
    expect(getErrorEntries()).toHaveLength(1);
    expect(getErrorEntries()[0]).toMatchObject({
      message: `API Error 500: ${body}`,
      category: "api",
      severity: "error",
      feature: "/history?q=a",
      url: `${server.url}/history?q=a`,
      method: "DELETE",
      statusCode: 500,
      responseBody: "x".repeat(500),
    });
  });

  it.each([
    ["a role refusal in any case", 403, "Client ROLE required", 0, true],
    ["another 403", 403, "forbidden", 1, true],
    ["an expired token", 401, '{"detail":"token has expired"}', 0, false],
    ["another 401", 401, "who are you", 1, false],
    ["a server error", 500, "boom", 1, true],
  ])("%s: raises, logs %i time(s), keeps token: %s", async (_name, status, body, logged, keeps) => {
    setAuthToken(tokenExpiringIn(3600));
    server.handle((_request, response) => reply(response, status, body));
    await expect(apiRequest("/agents?status=published")).rejects.toThrow(
      `API Error ${status}: ${body}`,
    );
    expect(getErrorEntries()).toHaveLength(logged);
    expect(getAuthToken() !== undefined).toBe(keeps);
    expect(localStorage.getItem("sagewell_token") !== null).toBe(keeps);
  });

  it("passes a failure without a response on unchanged and unlogged", async () => {
    setApiBaseUrl(await unusedPortUrl());
    const failure = await apiRequest("/health").catch((error: unknown) => error);
    expect(failure).toBeInstanceOf(TypeError);
    expect(isNetworkFailure(failure)).toBe(true);
    expect(getErrorEntries()).toEqual([]);
  });
});

describe("catalogue requests", () => {
  it("asks for density bounds only with ids and swallows failures", async () => {
    await expect(getDensityBounds([])).resolves.toBeUndefined();
    expect(server.requests).toHaveLength(0);
    server.handle((_request, response) =>
      reply(response, 200, { min_doc_tokens: 5, sum_all_doc_tokens: 9 }),
    );
    await expect(getDensityBounds(["kb-1", "kb 2"])).resolves.toEqual({
      min_doc_tokens: 5,
      sum_all_doc_tokens: 9,
    });
    expect(server.requests[0].url).toBe("/knowledge-bases/density/bounds?kb_ids=kb-1,kb%202");
    server.handle((_request, response) => reply(response, 500, "down"));
    await expect(getDensityBounds(["kb-1"])).resolves.toBeUndefined();
    expect(getErrorEntries()).toHaveLength(1);
  });

  it("reads a client's saved data under its id", async () => {
    server.handle((_request, response) => reply(response, 200, []));
    await expect(listClientData("acme")).resolves.toEqual([]);
    expect(server.requests[0].url).toBe("/clients/acme/data");
  });
});

describe("fetchAnalysis", () => {
  it("sends only the token, encodes the id and returns the record", async () => {
    const token = tokenExpiringIn(3600);
    setAuthToken(token);
    server.handle((_request, response) => reply(response, 200, { id: "a/1" }));
    await expect(fetchAnalysis("a/1 x")).resolves.toEqual({ id: "a/1" });
    const [sent] = server.requests;
    expect(sent.url).toBe("/analysis/a%2F1%20x");
    expect(sent.headers.authorization).toBe(`Bearer ${token}`);
    expect(sent.headers["content-type"]).toBeUndefined();
  });

  it("returns nothing for a refusal, clears the token on 401 and logs nothing", async () => {
    setAuthToken(tokenExpiringIn(3600));
    server.handle((_request, response) => reply(response, 404, "nope"));
    await expect(fetchAnalysis("a")).resolves.toBeUndefined();
    expect(getAuthToken()).toBeDefined();
    server.handle((_request, response) => reply(response, 401, "nope"));
    await expect(fetchAnalysis("a")).resolves.toBeUndefined();
    expect(getAuthToken()).toBeUndefined();
    expect(getErrorEntries()).toEqual([]);
  });

  it("raises a network failure", async () => {
    setApiBaseUrl(await unusedPortUrl());
    await expect(fetchAnalysis("a")).rejects.toThrow(TypeError);
  });
});

describe("recoverFinalAnalysis", () => {
  const arrivals: number[] = [];
  const collect = (events: RecoveredCompleteEvent[]) => (event: RecoveredCompleteEvent) =>
    events.push(event);

  beforeEach(() => {
    arrivals.length = 0;
    vi.useFakeTimers({ toFake: ["setTimeout", "clearTimeout", "Date"] });
  });

  it("gives up after four 404s at 0, 0.75, 2.25 and 4.75 s without an event", async () => {
    server.handle((_request, response) => {
      arrivals.push(Date.now());
      reply(response, 404, '{"detail":"not found"}');
    });
    const events: RecoveredCompleteEvent[] = [];
    const start = Date.now();
    let settled = false;
    const recovering = recoverFinalAnalysis("run-1", collect(events)).finally(() => {
      settled = true;
    });
    await advanceClockWithIo(4700);
    expect(settled).toBe(false);
    await advanceClockWithIo(100);
    expect(settled).toBe(true);
    await expect(recovering).resolves.toBe(false);
    expect(arrivals.map((time) => time - start)).toEqual([0, 750, 2250, 4750]);
    expect(events).toEqual([]);
    expect(server.requests.map((request) => request.url)).toEqual(Array(4).fill("/analysis/run-1"));
  });

  it("delivers the record once as a recovered complete event", async () => {
    server.handle((_request, response) => {
      if (server.requests.length === 1) response.destroy();
      else if (server.requests.length === 2) reply(response, 404, "not yet");
      else reply(response, 200, { id: "run-1", recommendations: [] });
    });
    const events: RecoveredCompleteEvent[] = [];
    const recovering = recoverFinalAnalysis("run-1", collect(events));
    await advanceClockWithIo(2300);
    await expect(recovering).resolves.toBe(true);
    expect(server.requests).toHaveLength(3);
    expect(events).toEqual([
      {
        type: "complete",
        analysis_id: "run-1",
        recovered: true,
        output: { id: "run-1", recommendations: [] },
      },
    ]);
  });
});

describe("supportMailtoLink", () => {
  const mailto = (code: string) =>
    `mailto:help@example.test?subject=${encodeURIComponent(`Sagewell PDF export issue ${code}`)}&body=${encodeURIComponent(
      `I hit a Sagewell PDF export error.\n\nSupport code: ${code}\n\nPlease investigate this report build.`,
    )}`;

  it.each([
    ["Export failed. Support code: AB-12.", "AB-12"],
    ["export failed (support CODE:   x_1.y:z;)", "x_1.y:z"],
    ["request id: r-9, then more", "r-9"],
    ["Request Id:abc:", "abc"],
  ])("finds the code in %j", (text, code) => {
    expect(supportMailtoLink(text, "help@example.test")).toBe(mailto(code));
  });

  it.each([["no label at all"], ["Support code: ."], ["Support code: !!"], ["MySupport code: AB"]])(
    "yields nothing for %j",
    (text) => {
      expect(supportMailtoLink(text, "help@example.test")).toBeUndefined();
    },
  );

  it("writes to the build's support address by default", () => {
    expect(supportMailtoLink("Support code: Z")).toMatch(/^mailto:support@sagewell\.invalid\?/);
  });
});
