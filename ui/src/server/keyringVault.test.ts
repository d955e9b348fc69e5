import { afterEach, beforeEach, describe, expect, it } from "vitest";
import type { ShellBridge } from "../shell/bridge";
import { keyringAnswer } from "../shell/sessionKeyring";
import { tokenExpiringIn } from "../testing/tokens";
import { waitUntil } from "../testing/waitFor";
import { keyringNoticeShown, leaveKeyringNotice, resetKeyringNotice } from "./keyringNotice";
import { keyringVault } from "./keyringVault";
import {
  clearAuthToken,
  getAuthToken,
  restoreKeptToken,
  setAuthToken,
  setTokenVault,
  TOKEN_STORAGE_KEY,
} from "./token";

/**
 * Stands in for the shell's keyring commands: entries by server address, each
 * answer after `delayMs[command]` milliseconds; `available` false is a session
 * without a usable keyring, `refuse` a shell without these commands.
 */
function installKeyring() {
  const keyring = {
    entries: new Map<string, string>(),
    available: true,
    refuse: false,
    delayMs: {} as Record<string, number>,
    calls: [] as string[],
    pending: 0,
  };
  const answer = (command: string, args: Record<string, unknown>): unknown => {
    const server = String(args.server);
    if (!keyring.available) return { available: false, token: null };
    if (command === "session_token_store") keyring.entries.set(server, String(args.token));
    if (command === "session_token_remove") keyring.entries.delete(server);
    return { available: true, token: keyring.entries.get(server) ?? null };
  };
  const bridge: ShellBridge = {
    invoke(command, args = {}) {
      keyring.calls.push(`${command} ${String(args.server)}`);
      if (keyring.refuse) return Promise.reject(`command \`${command}\` not found`);
      keyring.pending += 1;
      return new Promise((resolve) =>
        setTimeout(() => {
          keyring.pending -= 1;
          resolve(answer(command, args));
        }, keyring.delayMs[command] ?? 0),
      );
    },
    transformCallback: () => 0,
    unregisterCallback: () => {},
  };
  window.__SAGEWELL_SHELL__ = bridge;
  return keyring;
}

const SERVER_A = "http://127.0.0.1:8787";
const SERVER_B = "https://analysis.example";
let server = SERVER_A;
let keyring: ReturnType<typeof installKeyring>;

/** What a new start of the program finds: a fresh vault over the same keyring and storage. */
async function restart(): Promise<string | undefined> {
  // The ended run's memory goes; what it kept stays where it was.
  setTokenVault({ read: () => undefined, write: () => undefined, remove: () => undefined });
  clearAuthToken();
  setTokenVault(keyringVault(() => server));
  resetKeyringNotice();
  await restoreKeptToken();
  return getAuthToken();
}

/** Waits until the keyring has answered every call made so far, queued ones included. */
const keyringIdle = async () => {
  // Calls in line start a turn later.
  await new Promise((resolve) => setImmediate(resolve));
  await waitUntil(() => keyring.pending === 0, "the keyring's answers");
};

beforeEach(() => {
  localStorage.clear();
  server = SERVER_A;
  keyring = installKeyring();
  setTokenVault(keyringVault(() => server));
  resetKeyringNotice();
});

afterEach(() => {
  clearAuthToken();
  setTokenVault(undefined);
  delete window.__SAGEWELL_SHELL__;
});

describe("the token in the keyring", () => {
  it("keeps a signed-in token in the keyring only, restores it, and removes it at logout", async () => {
    const token = tokenExpiringIn(3600);
    setAuthToken(token);
    await keyringIdle();
    expect(keyring.entries.get(SERVER_A)).toBe(token);
    expect(localStorage.getItem(TOKEN_STORAGE_KEY)).toBeNull();
    expect(localStorage.length).toBe(0);

    expect(await restart()).toBe(token);

    setAuthToken(undefined);
    await keyringIdle();
    expect(keyring.entries.size).toBe(0);
    expect(await restart()).toBeUndefined();
    expect(keyringNoticeShown()).toBe(false);
  });

  it("keeps one token per server address", async () => {
    const tokenA = tokenExpiringIn(3600, { sub: "a" });
    const tokenB = tokenExpiringIn(3600, { sub: "b" });
    setAuthToken(tokenA);
    server = SERVER_B;
    setAuthToken(tokenB);
    await keyringIdle();
    expect(Object.fromEntries(keyring.entries)).toEqual({ [SERVER_A]: tokenA, [SERVER_B]: tokenB });

    expect(await restart()).toBe(tokenB);
    server = SERVER_A;
    expect(await restart()).toBe(tokenA);
    // A refused token goes from its own server's entry only.
    clearAuthToken();
    await keyringIdle();
    expect(Object.fromEntries(keyring.entries)).toEqual({ [SERVER_B]: tokenB });
  });

  it("removes a kept token that has expired or is no token at all", async () => {
    for (const kept of [tokenExpiringIn(-1), "not-a-token", tokenExpiringIn(3600).replace(/\..*\./, ".e30.")]) {
      keyring.entries.set(SERVER_A, kept);
      expect(await restart()).toBeUndefined();
      await keyringIdle();
      expect(keyring.entries.has(SERVER_A)).toBe(false);
    }
  });

  it("never lets a removal overtake the store before it", async () => {
    keyring.delayMs.session_token_store = 30;
    setAuthToken(tokenExpiringIn(3600));
    setAuthToken(undefined);
    await keyringIdle();
    expect(keyring.entries.size).toBe(0);
    expect(keyring.calls).toEqual([
      `session_token_store ${SERVER_A}`,
      `session_token_remove ${SERVER_A}`,
    ]);
  });

  it("lets a sign-in made while the keyring answers win over the kept token", async () => {
    const old = tokenExpiringIn(3600, { sub: "old" });
    const fresh = tokenExpiringIn(3600, { sub: "fresh" });
    keyring.entries.set(SERVER_A, old);
    keyring.delayMs.session_token_read = 30;
    clearAuthToken();
    setTokenVault(keyringVault(() => server));
    const restoring = restoreKeptToken();
    setAuthToken(fresh);
    await restoring;
    expect(getAuthToken()).toBe(fresh);
    await keyringIdle();
    expect(keyring.entries.get(SERVER_A)).toBe(fresh);
  });

  it("lets a refused token cleared while the keyring answers stay cleared", async () => {
    keyring.entries.set(SERVER_A, tokenExpiringIn(3600));
    keyring.delayMs.session_token_read = 30;
    setTokenVault(keyringVault(() => server));
    const restoring = restoreKeptToken();
    clearAuthToken();
    await restoring;
    expect(getAuthToken()).toBeUndefined();
  });

  it("asks the keyring nothing for a removal when it keeps no token", async () => {
    clearAuthToken();
    clearAuthToken();
    await keyringIdle();
    expect(keyring.calls).toEqual([]);
  });
});

describe("a token left in web storage by an earlier version", () => {
  it("moves to the keyring and leaves web storage", async () => {
    const token = tokenExpiringIn(3600);
    localStorage.setItem(TOKEN_STORAGE_KEY, token);
    expect(await restart()).toBe(token);
    expect(localStorage.getItem(TOKEN_STORAGE_KEY)).toBeNull();
    await keyringIdle();
    expect(keyring.entries.get(SERVER_A)).toBe(token);
    expect(await restart()).toBe(token);
  });

  it("is dropped from web storage when it has expired, and the keyring's token is used", async () => {
    const kept = tokenExpiringIn(3600, { sub: "kept" });
    keyring.entries.set(SERVER_A, kept);
    localStorage.setItem(TOKEN_STORAGE_KEY, tokenExpiringIn(-60));
    expect(await restart()).toBe(kept);
    expect(localStorage.getItem(TOKEN_STORAGE_KEY)).toBeNull();
  });

  it("without a keyring leaves web storage and lasts for this run only", async () => {
    keyring.available = false;
    const token = tokenExpiringIn(3600);
    localStorage.setItem(TOKEN_STORAGE_KEY, token);
    expect(await restart()).toBe(token);
    expect(localStorage.getItem(TOKEN_STORAGE_KEY)).toBeNull();
    await keyringIdle();
    expect(keyringNoticeShown()).toBe(true);
    expect(await restart()).toBeUndefined();
  });
});

describe("without a usable keyring", () => {
  it.each([
    ["the keyring is unavailable", (k: typeof keyring) => (k.available = false)],
    ["the shell refuses the commands", (k: typeof keyring) => (k.refuse = true)],
  ])("when %s the token lives in memory and the notice is said once", async (_, breakIt) => {
    breakIt(keyring);
    const token = tokenExpiringIn(3600);
    expect(await restart()).toBeUndefined();
    await keyringIdle();
    expect(keyringNoticeShown()).toBe(true);

    setAuthToken(token);
    expect(getAuthToken()).toBe(token);
    await keyringIdle();
    expect(localStorage.length).toBe(0);
    expect(keyring.entries.size).toBe(0);

    leaveKeyringNotice();
    expect(keyringNoticeShown()).toBe(false);
    setAuthToken(undefined);
    await keyringIdle();
    expect(keyringNoticeShown()).toBe(false);
  });
});

describe("keyring answers", () => {
  it.each<[unknown, ReturnType<typeof keyringAnswer>]>([
    [{ available: true, token: "a.b.c" }, { available: true, token: "a.b.c" }],
    [{ available: true, token: null }, { available: true }],
    [{ available: true, token: "" }, { available: true }],
    [{ available: true, token: 5 }, { available: true }],
    [{ available: true }, { available: true }],
    [{ available: false, token: "a.b.c" }, { available: false }],
    [{ available: "yes" }, { available: false }],
    [null, { available: false }],
    ["ok", { available: false }],
    [undefined, { available: false }],
  ])("%j reads as %j", (value, expected) => {
    expect(keyringAnswer(value)).toEqual(expected);
  });
});
