// The bearer token: reading its claims, holding it in memory and in a vault that
// outlives the window, and the one timer that asks for a fresh token shortly
// before it runs out. The request that fetches the fresh token is handed in by
// the sign-in module (`setTokenRefresher`), so this store needs no request code.

import { isRecord } from "../kit/isRecord";
import { readStored, removeStored, writeStored } from "./storage";

export const TOKEN_STORAGE_KEY = "sagewell_token";

/** Refresh this long before the token expires... */
const REFRESH_LEAD_MS = 5 * 60 * 1000;
/** ...but never sooner than this from now. */
const MIN_REFRESH_DELAY_MS = 5000;
/** Longest delay a browser timer can hold. */
const MAX_TIMER_DELAY_MS = 2 ** 31 - 1;

// ---------------------------------------------------------------------------
// Claims

export type TokenClaims = Record<string, unknown>;

/** Only a non-empty text can be a token; anything else a server sends counts as none. */
export function isTokenText(value: unknown): value is string {
  return typeof value === "string" && value !== "";
}

function decodeBase64Url(text: string): string {
  const base64 = text.replaceAll("-", "+").replaceAll("_", "/");
  const padded = base64.padEnd(base64.length + ((4 - (base64.length % 4)) % 4), "=");
  const bytes = Uint8Array.from(atob(padded), (character) => character.charCodeAt(0));
  return new TextDecoder("utf-8", { fatal: true }).decode(bytes);
}

/** The claims of a JSON Web Token, or nothing when they cannot be read. */
export function decodeTokenPayload(token: unknown): TokenClaims | undefined {
  if (!isTokenText(token)) return undefined;
  const parts = token.split(".");
  if (parts.length < 2) return undefined;
  try {
    const claims: unknown = JSON.parse(decodeBase64Url(parts[1]));
    return isRecord(claims) ? claims : undefined;
  } catch {
    return undefined;
  }
}

/** The `exp` claim (seconds since the epoch) when it is a number. */
export function tokenExpiry(token: unknown): number | undefined {
  const exp = decodeTokenPayload(token)?.exp;
  return typeof exp === "number" ? exp : undefined;
}

export function isTokenExpired(token: unknown, now = Date.now()): boolean {
  const exp = tokenExpiry(token);
  return exp === undefined || exp * 1000 <= now;
}

export function msUntilTokenExpiry(token: unknown, now = Date.now()): number {
  const exp = tokenExpiry(token);
  return exp === undefined ? Number.NEGATIVE_INFINITY : exp * 1000 - now;
}

/** Delay of the refresh: five minutes before expiry, never sooner than five seconds. */
export function refreshDelayMs(token: string, now = Date.now()): number {
  return Math.max(msUntilTokenExpiry(token, now) - REFRESH_LEAD_MS, MIN_REFRESH_DELAY_MS);
}

// ---------------------------------------------------------------------------
// Held token and refresh timer

/** Asks the server for a fresh token; resolves to the answer's `access_token` field. */
export type TokenRefresher = () => Promise<unknown>;

/**
 * Where the token outlives the window: web storage in a browser; the desktop
 * shell installs the system keyring instead, which answers only asynchronously,
 * through `restore` at start-up.
 */
export interface TokenVault {
  /** The kept token when it can be read at once. */
  read(): string | undefined;
  /** Keeps the token; a vault that refuses leaves it in memory only. */
  write(token: string): void;
  remove(): void;
  restore?(): Promise<string | undefined>;
}

const webStorageVault: TokenVault = {
  read: () => readStored(TOKEN_STORAGE_KEY),
  write(token) {
    try {
      writeStored(TOKEN_STORAGE_KEY, token);
    } catch {
      // The session then lasts only as long as this window; nothing to tell the user.
    }
  },
  remove: () => removeStored(TOKEN_STORAGE_KEY),
};

let vault = webStorageVault;
let heldToken: string | undefined;
let refreshTimer: ReturnType<typeof setTimeout> | undefined;
let refresher: TokenRefresher | undefined;
/** Raised by every sign-in, refresh and clearing, so a late restore cannot undo them. */
let tokenChanges = 0;

export function setTokenVault(next: TokenVault | undefined): void {
  vault = next ?? webStorageVault;
}

/**
 * Start-up: a vault that answers asynchronously hands over the token it kept;
 * from then on it is held like one read from storage on first use. A token set
 * or cleared while the vault answered wins.
 */
export async function restoreKeptToken(): Promise<void> {
  const changes = tokenChanges;
  const kept = await vault.restore?.();
  if (kept && changes === tokenChanges) heldToken ??= kept;
}

export function setTokenRefresher(refresh: TokenRefresher): void {
  refresher = refresh;
}

function cancelRefreshTimer(): void {
  if (refreshTimer !== undefined) clearTimeout(refreshTimer);
  refreshTimer = undefined;
}

export function clearAuthToken(): void {
  tokenChanges += 1;
  heldToken = undefined;
  vault.remove();
  cancelRefreshTimer();
}

/** Stores a usable token (a text with a future `exp`); anything else clears. */
export function setAuthToken(token: unknown): void {
  if (!isTokenText(token) || isTokenExpired(token)) {
    clearAuthToken();
    return;
  }
  tokenChanges += 1;
  heldToken = token;
  vault.write(token);
  scheduleTokenRefresh();
}

/** The usable token or nothing; every authenticated request asks through this. */
export function getAuthToken(): string | undefined {
  heldToken ??= vault.read() || undefined;
  if (!heldToken) return undefined;
  if (isTokenExpired(heldToken)) {
    clearAuthToken();
    return undefined;
  }
  if (refreshTimer === undefined) scheduleTokenRefresh();
  return heldToken;
}

/** Arms the one refresh timer for the held token. */
export function scheduleTokenRefresh(): void {
  cancelRefreshTimer();
  if (!heldToken) return;
  if (isTokenExpired(heldToken)) {
    clearAuthToken();
    return;
  }
  armRefreshTimer(Date.now() + refreshDelayMs(heldToken));
}

// Timers cannot hold more than about 24.8 days; a later refresh is reached in
// hops that only re-arm the timer until the due time is within reach.
function armRefreshTimer(dueAt: number): void {
  const remaining = Math.max(0, dueAt - Date.now());
  refreshTimer =
    remaining > MAX_TIMER_DELAY_MS
      ? setTimeout(() => armRefreshTimer(dueAt), MAX_TIMER_DELAY_MS)
      : setTimeout(refreshHeldToken, remaining);
}

function refreshHeldToken(): void {
  refreshTimer = undefined;
  const refreshed = heldToken;
  if (!refreshed) return;
  // The timer can fire late (a suspended machine): an expired token goes at once.
  if (isTokenExpired(refreshed)) {
    clearAuthToken();
    return;
  }
  if (!refresher) return;
  refresher().then(
    (token) => {
      // A logout or a new sign-in while the refresh ran must not be undone by its answer.
      if (heldToken === refreshed) setAuthToken(token);
    },
    () => {
      // Refresh failures are silent; the pending retry timer tries again.
    },
  );
}
