// The server link against the real reference server: sign-in, refresh, identity,
// role and token refusals, and session restore.

import { afterAll, afterEach, beforeAll, beforeEach, describe, expect, it, vi } from "vitest";
import { getErrorEntries } from "../errors/errorLog";
import {
  referenceServerSkipReason,
  startReferenceServer,
  type ReferenceServer,
} from "../testing/referenceServer";
import { recordingHost } from "../testing/recordingSessionHost";
import { makeToken, tokenExpiringIn } from "../testing/tokens";
import { settleIo, waitUntil } from "../testing/waitFor";
import { apiRequest, getApiBaseUrl, setApiBaseUrl, type Agent } from "./apiClient";
import { getCurrentUser, loginWithPassword } from "./auth";
import { clearAuthToken, getAuthToken, setAuthToken, tokenExpiry } from "./token";
import { checkServerHealth } from "./connection";
import { loadIdentity, restoreSession, submitLogin } from "./session";
import { resetClientState } from "../testing/clientState";

if (referenceServerSkipReason)
  console.warn(`skipping reference server tests: ${referenceServerSkipReason}`);

const CLIENT = {
  username: "ann",
  password: "correct horse",
  role: "client",
  clientId: "acme",
} as const;
const OPERATOR = { username: "olga", password: "battery staple", role: "operator" } as const;

describe.skipIf(referenceServerSkipReason !== undefined)("against the reference server", () => {
  let server: ReferenceServer;

  beforeAll(async () => {
    server = await startReferenceServer({
      accounts: [CLIENT, OPERATOR],
      extraArgs: ["--token-lifetime", "60"],
    });
  });
  afterAll(() => server?.stop());

  beforeEach(() => {
    resetClientState(server.url);
  });
  afterEach(() => {
    clearAuthToken();
    vi.useRealTimers();
  });

  const signIn = (account: { username: string; password: string }) =>
    loginWithPassword(account.username, account.password);

  it("answers the health probe", async () => {
    await expect(checkServerHealth()).resolves.toMatchObject({ connected: true, url: server.url });
  });

  it("signs in and reads the identity", async () => {
    const answer = await signIn(CLIENT);
    expect(getAuthToken()).toBe(answer.access_token);
    expect(tokenExpiry(getAuthToken())).toBeGreaterThan(Date.now() / 1000);
    await expect(getCurrentUser()).resolves.toEqual({
      username: "ann",
      role: "client",
      client_id: "acme",
    });
  });

  it("raises and logs a refused password", async () => {
    const failure = await loginWithPassword("ann", "wrong password").catch((error: Error) => error);
    expect(failure.message).toMatch(/^API Error 401: .*incorrect username or password/);
    expect(getErrorEntries()).toHaveLength(1);
    expect(getAuthToken()).toBeUndefined();
  });

  it("refreshes the token before it runs out", async () => {
    vi.useFakeTimers({ toFake: ["setTimeout", "clearTimeout"] });
    const first = (await signIn(CLIENT)).access_token!;
    // Tokens carry their issue second; wait for the next one so the new token differs.
    const issuedSecond = Math.floor(Date.now() / 1000);
    await waitUntil(() => Math.floor(Date.now() / 1000) > issuedSecond, "the next second", 2000);
    // A 60-second token is refreshed five seconds after it was stored.
    await vi.advanceTimersByTimeAsync(5000);
    await waitUntil(() => getAuthToken() !== first, "the refreshed token");
    expect(tokenExpiry(getAuthToken())).toBeGreaterThan(tokenExpiry(first)!);
    vi.useRealTimers();
    await expect(getCurrentUser()).resolves.toMatchObject({ username: "ann" });
  });

  it("raises a role refusal without logging it", async () => {
    await signIn(CLIENT);
    await expect(apiRequest("/agents?status=draft")).rejects.toThrow(
      /^API Error 403: .*operator role required/,
    );
    expect(getErrorEntries()).toEqual([]);
    expect(getAuthToken()).toBeDefined();
  });

  it("drops a token the server refuses, without logging", async () => {
    setAuthToken(tokenExpiringIn(3600, { sub: "ann", role: "client" }));
    await expect(apiRequest("/auth/me")).rejects.toThrow(/^API Error 401: .*invalid token/);
    expect(getErrorEntries()).toEqual([]);
    expect(getAuthToken()).toBeUndefined();
    expect(localStorage.getItem("sagewell_token")).toBeNull();
  });

  describe("session restore", () => {
    it("restores a stored valid token into the main screen with its data", async () => {
      const token = (await signIn(OPERATOR)).access_token!;
      clearAuthToken();
      localStorage.setItem("sagewell_token", token);
      const { host, named } = recordingHost();
      await restoreSession(host);
      await waitUntil(() => named("setScrapedSources").length > 0, "the identity load");
      expect(named("showScreen")).toEqual([["showScreen", "main"]]);
      const agents = named("setAgents")[0][1] as Agent[];
      expect(agents.length).toBeGreaterThan(0);
      expect(named("setNoTheoryAgents")).toEqual([
        ["setNoTheoryAgents", !agents.some((agent) => agent.network_type === "theory")],
      ]);
      expect(named("setTheorySummary")[0][1]).toHaveProperty("total_chunks");
      expect(named("setRole")).toEqual([["setRole", "operator"]]);
      expect(named("setClientId")).toEqual([["setClientId", "olga"]]);
      expect(named("setSavedData")).toHaveLength(1);
    });

    it("removes a stored expired token without asking the server", async () => {
      localStorage.setItem("sagewell_token", makeToken({ sub: "ann", role: "client", exp: 1 }));
      const { host, calls } = recordingHost();
      await restoreSession(host);
      expect(calls).toEqual([]);
      expect(localStorage.getItem("sagewell_token")).toBeNull();
    });

    it("drops a refused stored token and stays on the login screen", async () => {
      localStorage.setItem("sagewell_token", tokenExpiringIn(3600, { sub: "ann", role: "client" }));
      const { host, calls } = recordingHost();
      await restoreSession(host);
      expect(calls).toEqual([["resetWorkspace"], ["showScreen", "login"]]);
      expect(localStorage.getItem("sagewell_token")).toBeNull();
    });
  });

  it("signs in from the login form with a server URL and loads the client's data", async () => {
    setApiBaseUrl("http://127.0.0.1:9");
    const { host, named } = recordingHost();
    await submitLogin(
      host,
      { username: CLIENT.username, password: CLIENT.password },
      `${server.url}/`,
    );
    expect(named("showScreen")).toEqual([["showScreen", "login_fade_out"]]);
    expect(getApiBaseUrl()).toBe(server.url);
    expect(localStorage.getItem("sagewell_api_url")).toBe(server.url);
    await waitUntil(() => named("setScrapedSources").length > 0, "the identity load");
    expect(named("setClientId")).toEqual([["setClientId", "acme"]]);
    expect(named("setScrapedSources")).toEqual([["setScrapedSources", []]]);
  });

  it("loads an operator's web sources with the identity", async () => {
    await signIn(OPERATOR);
    const { host, named } = recordingHost();
    await loadIdentity(host);
    await settleIo();
    expect(named("setRole")).toEqual([["setRole", "operator"]]);
    expect(Array.isArray(named("setScrapedSources")[0][1])).toBe(true);
    expect(getErrorEntries()).toEqual([]);
  });
});
