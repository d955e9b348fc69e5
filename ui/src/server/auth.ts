// Sign-in, the token refresh request and the identity lookup. The token itself
// (claims, storage, refresh timer) is kept by ./token.

import { apiRequest, errorMessage, isRecord, type Identity } from "./apiClient";
import {
  decodeTokenPayload,
  getAuthToken,
  isTokenText,
  setAuthToken,
  setTokenRefresher,
} from "./token";

/** Shown when a sign-in answer carries no token at all (a missing, empty or non-text field). */
export const NO_TOKEN_TEXT = "Sign-in failed: the server sent no access token";

/** The `access_token` of a sign-in or refresh answer, whatever shape the answer has. */
function accessTokenOf(answer: unknown): unknown {
  return isRecord(answer) ? answer.access_token : undefined;
}

/** POST "/auth/refresh" with the held token as bearer; used by the token's refresh timer. */
export async function refreshAuthToken(): Promise<unknown> {
  return accessTokenOf(await apiRequest<unknown>("/auth/refresh", { method: "POST" }));
}

setTokenRefresher(refreshAuthToken);

export interface LoginAnswer {
  readonly access_token?: string;
  readonly [field: string]: unknown;
}

/**
 * Signs in and stores the returned token. An answer without a text token fails
 * with a clear message and stores nothing; a text token that is expired or has no
 * expiry is dropped by the store (the next request then meets the server's 401).
 */
export async function loginWithPassword(username: string, password: string): Promise<LoginAnswer> {
  const answer = await apiRequest<unknown>("/auth/login", {
    method: "POST",
    body: JSON.stringify({ username, password }),
  });
  const token = accessTokenOf(answer);
  if (!isTokenText(token)) {
    setAuthToken(undefined);
    throw new Error(NO_TOKEN_TEXT);
  }
  setAuthToken(token);
  return answer as LoginAnswer;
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
