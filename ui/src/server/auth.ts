// The bearer token: decoding its claims, keeping it in memory and storage,
// refreshing it before it runs out, and the sign-in and identity calls.

import { apiRequest, errorMessage, isRecord, type Identity } from "./apiClient";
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

function decodeBase64Url(text: string): string {
  const base64 = text.replaceAll("-", "+").replaceAll("_", "/");
  const padded = base64.padEnd(base64.length + ((4 - (base64.length % 4)) % 4), "=");
  const bytes = Uint8Array.from(atob(padded), (character) => character.charCodeAt(0));
  return new TextDecoder("utf-8", { fatal: true }).decode(bytes);
}

/** The claims of a JSON Web Token, or nothing when they cannot be read. */
export function decodeTokenPayload(token: string | undefined | null): TokenClaims | undefined {
  if (!token) return undefined;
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
export function tokenExpiry(token: string | undefined | null): number | undefined {
  const exp = decodeTokenPayload(token)?.exp;
  return typeof exp === "number" ? exp : undefined;
}

export function isTokenExpired(token: string | undefined | null, now = Date.now()): boolean {
  const exp = tokenExpiry(token);
  return exp === undefined || exp * 1000 <= now;
}

export function msUntilTokenExpiry(token: string | undefined | null, now = Date.now()): number {
  const exp = tokenExpiry(token);
  return exp === undefined ? Number.NEGATIVE_INFINITY : exp * 1000 - now;
}

/** Delay of the refresh: five minutes before expiry, never sooner than five seconds. */
export function refreshDelayMs(token: string, now = Date.now()): number {
  return Math.max(msUntilTokenExpiry(token, now) - REFRESH_LEAD_MS, MIN_REFRESH_DELAY_MS);
}

// ---------------------------------------------------------------------------
// Held token and refresh timer

let heldToken: string | undefined;
let refreshTimer: ReturnType<typeof setTimeout> | undefined;

function cancelRefreshTimer(): void {
  if (refreshTimer !== undefined) clearTimeout(refreshTimer);
  refreshTimer = undefined;
}

export function clearAuthToken(): void {
  heldToken = undefined;
  removeStored(TOKEN_STORAGE_KEY);
  cancelRefreshTimer();
}

/** Stores a usable token (one with a future `exp`); anything else clears. */
export function setAuthToken(token: string | undefined | null): void {
  if (!token || isTokenExpired(token)) {
    clearAuthToken();
    return;
  }
  heldToken = token;
  try {
    writeStored(TOKEN_STORAGE_KEY, token);
  } catch {
    // The session then lasts only as long as this window; nothing to tell the user.
  }
  scheduleTokenRefresh();
}

/** The usable token or nothing; every authenticated request asks through this. */
export function getAuthToken(): string | undefined {
  heldToken ??= readStored(TOKEN_STORAGE_KEY) || undefined;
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
  if (!refreshed || isTokenExpired(refreshed)) return;
  apiRequest<{ access_token?: string }>("/auth/refresh", { method: "POST" }).then(
    (answer) => {
      // A logout or a new sign-in while the refresh ran must not be undone by its answer.
      if (heldToken === refreshed) setAuthToken(answer?.access_token);
    },
    () => {
      // Refresh failures are silent; the pending retry timer tries again.
    },
  );
}

// ---------------------------------------------------------------------------
// Sign-in and identity

export interface LoginAnswer {
  readonly access_token?: string;
  readonly [field: string]: unknown;
}

export async function loginWithPassword(username: string, password: string): Promise<LoginAnswer> {
  const answer = await apiRequest<LoginAnswer>("/auth/login", {
    method: "POST",
    body: JSON.stringify({ username, password }),
  });
  setAuthToken(answer?.access_token);
  return answer;
}

/** Forgets the token; the server is not asked. */
export function logout(): void {
  setAuthToken(undefined);
}

const MISSING_ENDPOINT_PATTERN = /API Error (404|405|501)\b/;

/** The signed-in identity, read from the token when the server has no "/auth/me". */
export async function getCurrentUser(): Promise<Identity> {
  try {
    return await apiRequest<Identity>("/auth/me");
  } catch (error) {
    const message = errorMessage(error);
    const endpointMissing =
      MISSING_ENDPOINT_PATTERN.test(message) ||
      (message.toLowerCase().includes("not found") && message.includes("/auth/me"));
    if (endpointMissing) return identityFromToken();
    throw error;
  }
}

export function identityFromToken(): Identity {
  const claims = decodeTokenPayload(getAuthToken());
  if (typeof claims?.sub === "string" && typeof claims.role === "string") {
    return { username: claims.sub, role: claims.role, client_id: claims.sub };
  }
  throw new Error("API Error 404: /auth/me unavailable and token identity fallback failed");
}
