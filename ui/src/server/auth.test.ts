import { afterAll, afterEach, beforeAll, beforeEach, describe, expect, it, vi } from "vitest";
import { getErrorEntries } from "../errors/errorLog";
import { reply, startTestServer, type TestServer } from "../testing/httpServer";
import { makeToken, tokenExpiringIn } from "../testing/tokens";
import { settleIo } from "../testing/waitFor";
import {
  getCurrentUser,
  identityFromToken,
  loginWithPassword,
  logout,
  NO_TOKEN_TEXT,
} from "./auth";
import {
  clearAuthToken,
  decodeTokenPayload,
  getAuthToken,
  isTokenExpired,
  msUntilTokenExpiry,
  refreshDelayMs,
  setAuthToken,
  tokenExpiry,
} from "./token";
import { resetClientState } from "../testing/clientState";

const NOW = Date.UTC(2025, 0, 1, 12, 0, 0);
const MINUTE = 60 * 1000;
const DAY = 24 * 60 * MINUTE;

let server: TestServer;

beforeAll(async () => {
  server = await startTestServer((_request, response) => reply(response, 404, "unset"));
});
afterAll(() => server.close());

beforeEach(() => {
  resetClientState(server.url);
  server.requests.length = 0;
});
afterEach(() => {
  clearAuthToken();
  vi.useRealTimers();
});

const encodePart = (text: string) => Buffer.from(text, "utf8").toString("base64url");

describe("token claims", () => {
  it.each<[string, unknown, Record<string, unknown> | undefined]>([
    ["nothing", undefined, undefined],
    ["a number", 42, undefined],
    ["an object", { exp: 9999999999 }, undefined],
    ["an empty text", "", undefined],
    ["one part", "abc", undefined],
    ["claims that are not Base64", "a.%%%.c", undefined],
    ["claims that are not JSON", `a.${encodePart("not json")}.c`, undefined],
    ["claims that are not an object", `a.${encodePart("42")}.c`, undefined],
    [
      "claims that are not UTF-8",
      `a.${Buffer.from([0xff, 0xfe]).toString("base64url")}.c`,
      undefined,
    ],
    ["two parts", `a.${encodePart('{"sub":"x"}')}`, { sub: "x" }],
    // "ü?>" encodes with "-" and "_" in the URL-safe alphabet and needs padding.
    ["URL-safe characters and padding", `a.${encodePart('{"n":"ü?>ü"}')}.c`, { n: "ü?>ü" }],
  ])("decodes %s", (_name, token, claims) => {
    expect(decodeTokenPayload(token)).toEqual(claims);
  });

  it("uses the URL-safe alphabet", () => {
    const claims = { sub: "ü?>" };
    const part = encodePart(JSON.stringify(claims));
    expect(part).toMatch(/[-_]/);
    expect(decodeTokenPayload(`h.${part}.s`)).toEqual(claims);
  });

  it.each<[string, string | undefined, number | undefined, boolean, number]>([
    ["no token", undefined, undefined, true, -Infinity],
    ["no exp", makeToken({ sub: "x" }), undefined, true, -Infinity],
    ["text exp", makeToken({ exp: "9999999999" }), undefined, true, -Infinity],
    [
      "exp one hour ahead",
      makeToken({ exp: NOW / 1000 + 3600 }),
      NOW / 1000 + 3600,
      false,
      3600000,
    ],
    ["exp exactly now", makeToken({ exp: NOW / 1000 }), NOW / 1000, true, 0],
    ["exp in the past", makeToken({ exp: NOW / 1000 - 1 }), NOW / 1000 - 1, true, -1000],
  ])("%s: expiry, expired and time left", (_name, token, exp, expired, left) => {
    expect(tokenExpiry(token)).toBe(exp);
    expect(isTokenExpired(token, NOW)).toBe(expired);
    expect(msUntilTokenExpiry(token, NOW)).toBe(left);
  });

  it.each([
    [3600, 55 * MINUTE],
    [3 * 60, 5000],
    [5 * 60 + 4, 5000],
    [5 * 60 + 6, 6000],
  ])("a token expiring in %i s is refreshed after %i ms", (seconds, delay) => {
    expect(refreshDelayMs(makeToken({ exp: NOW / 1000 + seconds }), NOW)).toBe(delay);
  });
});

describe("holding the token", () => {
  it("stores a usable token in memory and storage", () => {
    const token = tokenExpiringIn(3600);
    setAuthToken(token);
    expect(getAuthToken()).toBe(token);
    expect(localStorage.getItem("sagewell_token")).toBe(token);
    logout();
    expect(getAuthToken()).toBeUndefined();
    expect(localStorage.getItem("sagewell_token")).toBeNull();
  });

  it.each<[string, unknown]>([
    ["without exp", makeToken({ sub: "x" })],
    ["already expired", tokenExpiringIn(-10)],
    ["that is a number", 1234567890],
    ["that is an object", { exp: 9999999999 }],
    ["that is empty", ""],
  ])("never stores a token %s", (_name, token) => {
    setAuthToken(tokenExpiringIn(3600));
    setAuthToken(token);
    expect(getAuthToken()).toBeUndefined();
    expect(localStorage.getItem("sagewell_token")).toBeNull();
  });

  it("reads a stored token on first use and drops it when expired", () => {
    const token = tokenExpiringIn(3600);
    localStorage.setItem("sagewell_token", token);
    expect(getAuthToken()).toBe(token);
    clearAuthToken();
    localStorage.setItem("sagewell_token", tokenExpiringIn(-1));
    expect(getAuthToken()).toBeUndefined();
    expect(localStorage.getItem("sagewell_token")).toBeNull();
  });

  it("keeps the token in memory when storage refuses it", () => {
    vi.spyOn(Storage.prototype, "setItem").mockImplementation(() => {
      throw new DOMException("full", "QuotaExceededError");
    });
    const token = tokenExpiringIn(3600);
    setAuthToken(token);
    expect(getAuthToken()).toBe(token);
  });

  it("drops the held token once it expires", () => {
    vi.useFakeTimers({ toFake: ["setTimeout", "clearTimeout", "Date"], now: NOW });
    setAuthToken(makeToken({ exp: NOW / 1000 + 3600 }));
    vi.setSystemTime(NOW + 3600 * 1000);
    expect(getAuthToken()).toBeUndefined();
    expect(localStorage.getItem("sagewell_token")).toBeNull();
  });
});

describe("refresh timer", () => {
  const fresh = makeToken({ exp: NOW / 1000 + 7200, sub: "fresh" });
  const refreshRequests = () =>
    server.requests.filter((request) => request.url === "/auth/refresh");

  beforeEach(() => {
    vi.useFakeTimers({ toFake: ["setTimeout", "clearTimeout", "Date"], now: NOW });
  });

  async function advance(ms: number): Promise<void> {
    await vi.advanceTimersByTimeAsync(ms);
    await settleIo();
  }

  it("refreshes a one-hour token 55 minutes after it was stored", async () => {
    server.handle((_request, response) => reply(response, 200, { access_token: fresh }));
    const token = makeToken({ exp: NOW / 1000 + 3600 });
    setAuthToken(token);
    await advance(55 * MINUTE - 1);
    expect(refreshRequests()).toHaveLength(0);
    await advance(1);
    expect(refreshRequests()).toHaveLength(1);
    const [sent] = refreshRequests();
    expect(sent.method).toBe("POST");
    expect(sent.body).toBe("");
    expect(sent.headers.authorization).toBe(`Bearer ${token}`);
    expect(getAuthToken()).toBe(fresh);
    expect(localStorage.getItem("sagewell_token")).toBe(fresh);
  });

  it("refreshes a token that expires in three minutes after five seconds", async () => {
    server.handle((_request, response) => reply(response, 200, { access_token: fresh }));
    setAuthToken(makeToken({ exp: NOW / 1000 + 180 }));
    await advance(4999);
    expect(refreshRequests()).toHaveLength(0);
    await advance(1);
    expect(refreshRequests()).toHaveLength(1);
    expect(getAuthToken()).toBe(fresh);
  });

  it("retries a failed refresh about every five seconds, silently", async () => {
    server.handle((_request, response) => reply(response, 502, "bad gateway"));
    const token = makeToken({ exp: NOW / 1000 + 180 });
    setAuthToken(token);
    await advance(5000);
    await advance(5000);
    await advance(5000);
    expect(refreshRequests()).toHaveLength(3);
    expect(getAuthToken()).toBe(token);
  });

  type Answer = (response: Parameters<typeof reply>[0]) => void;
  it.each<[string, Answer]>([
    ["a 401", (response) => reply(response, 401, "invalid token")],
    ["an answer without a token", (response) => reply(response, 200, {})],
    ["a number as token", (response) => reply(response, 200, { access_token: 42 })],
    ["an object as token", (response) => reply(response, 200, { access_token: { exp: 1 } })],
    ["an empty token", (response) => reply(response, 200, { access_token: "" })],
    ["a JSON null answer", (response) => reply(response, 200, "null", "application/json")],
  ])("drops the token after %s", async (_name, answer) => {
    server.handle((_request, response) => answer(response));
    setAuthToken(makeToken({ exp: NOW / 1000 + 180 }));
    await advance(5000);
    expect(getAuthToken()).toBeUndefined();
    await advance(60000);
    expect(refreshRequests()).toHaveLength(1);
  });

  it("holds a refresh beyond the timer limit without refreshing early or looping", async () => {
    server.handle((_request, response) => reply(response, 200, { access_token: fresh }));
    const lifetimeMs = 60 * DAY;
    setAuthToken(makeToken({ exp: (NOW + lifetimeMs) / 1000 }));
    await advance(2 ** 31);
    await advance(lifetimeMs - 5 * MINUTE - 2 ** 31 - 1);
    expect(refreshRequests()).toHaveLength(0);
    await advance(1);
    expect(refreshRequests()).toHaveLength(1);
  });

  it("ignores a refresh answer that arrives after logout", async () => {
    let answer: (() => void) | undefined;
    server.handle((_request, response) => {
      answer = () => reply(response, 200, { access_token: fresh });
    });
    setAuthToken(makeToken({ exp: NOW / 1000 + 180 }));
    await advance(5000);
    expect(answer).toBeDefined();
    logout();
    answer?.();
    await settleIo();
    expect(getAuthToken()).toBeUndefined();
    expect(localStorage.getItem("sagewell_token")).toBeNull();
  });

  it("drops a token whose refresh timer fires after it expired (a suspended machine)", async () => {
    server.handle((_request, response) => reply(response, 200, { access_token: fresh }));
    setAuthToken(makeToken({ exp: NOW / 1000 + 180 }));
    // The clock jumps past the expiry while the timer was not running.
    vi.setSystemTime(NOW + 4 * MINUTE);
    await advance(5000);
    expect(localStorage.getItem("sagewell_token")).toBeNull();
    expect(refreshRequests()).toHaveLength(0);
    expect(getAuthToken()).toBeUndefined();
  });

  it("clearing cancels the pending refresh", async () => {
    setAuthToken(makeToken({ exp: NOW / 1000 + 180 }));
    clearAuthToken();
    await advance(60000);
    expect(server.requests).toHaveLength(0);
  });
});

describe("sign-in and identity", () => {
  it("signs in with a JSON body and stores the returned token", async () => {
    const token = tokenExpiringIn(3600);
    server.handle((_request, response) =>
      reply(response, 200, { access_token: token, token_type: "bearer" }),
    );
    await expect(loginWithPassword("ann", " pass ")).resolves.toEqual({
      access_token: token,
      token_type: "bearer",
    });
    expect(JSON.parse(server.requests[0].body)).toEqual({ username: "ann", password: " pass " });
    expect(server.requests[0].url).toBe("/auth/login");
    expect(getAuthToken()).toBe(token);
  });

  it("raises the API error of a refused sign-in", async () => {
    server.handle((_request, response) => reply(response, 401, '{"detail":"incorrect password"}'));
    await expect(loginWithPassword("ann", "x")).rejects.toThrow(
      'API Error 401: {"detail":"incorrect password"}',
    );
    expect(getAuthToken()).toBeUndefined();
  });

  it.each<[string, unknown]>([
    ["a number", { access_token: 42 }],
    ["an object", { access_token: { exp: 9999999999 } }],
    ["an empty text", { access_token: "" }],
    ["no field", { token_type: "bearer" }],
    ["a list instead of an object", [tokenExpiringIn(3600)]],
  ])("a sign-in answered with %s as token fails clearly and stores nothing", async (_n, body) => {
    setAuthToken(tokenExpiringIn(3600));
    server.handle((_request, response) =>
      reply(response, 200, JSON.stringify(body), "application/json"),
    );
    await expect(loginWithPassword("ann", "pw")).rejects.toThrow(NO_TOKEN_TEXT);
    expect(getAuthToken()).toBeUndefined();
    expect(localStorage.getItem("sagewell_token")).toBeNull();
  });

  it("reads the identity from /auth/me", async () => {
    const identity = { username: "ann", role: "client", client_id: "acme" };
    server.handle((_request, response) => reply(response, 200, identity));
    await expect(getCurrentUser()).resolves.toEqual(identity);
  });

  it.each([
    [404, "Not Found"],
    [405, "Method Not Allowed"],
    [501, "Not Implemented"],
    [400, "route /auth/me not found"],
  ])("falls back to the token's claims when /auth/me answers %i", async (status, body) => {
    setAuthToken(tokenExpiringIn(3600, { sub: "ann", role: "operator" }));
    server.handle((_request, response) => reply(response, status, body));
    await expect(getCurrentUser()).resolves.toEqual({
      username: "ann",
      role: "operator",
      client_id: "ann",
    });
  });

  it("raises other failures of /auth/me (already logged by the request)", async () => {
    server.handle((_request, response) => reply(response, 500, "boom"));
    await expect(getCurrentUser()).rejects.toThrow("API Error 500: boom");
    expect(getErrorEntries()).toHaveLength(1);
  });

  it("fails the fallback for a token without a role claim", async () => {
    setAuthToken(tokenExpiringIn(3600, { sub: "ann" }));
    server.handle((_request, response) => reply(response, 404, "Not Found"));
    await expect(getCurrentUser()).rejects.toThrow(
      "API Error 404: /auth/me unavailable and token identity fallback failed",
    );
    setAuthToken(undefined);
    expect(() => identityFromToken()).toThrow("token identity fallback failed");
  });
});
