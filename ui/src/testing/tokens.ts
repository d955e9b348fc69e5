// Unsigned JSON Web Tokens for tests: the client only reads the claims.

const base64Url = (text: string): string =>
  Buffer.from(text, "utf8")
    .toString("base64")
    .replaceAll("+", "-")
    .replaceAll("/", "_")
    .replace(/=+$/, "");

export function makeToken(claims: Record<string, unknown>): string {
  return [
    base64Url(JSON.stringify({ alg: "HS256", typ: "JWT" })),
    base64Url(JSON.stringify(claims)),
    "signature",
  ].join(".");
}

/** A token that expires `seconds` from `now` (milliseconds since the epoch). */
export function tokenExpiringIn(
  seconds: number,
  extraClaims: Record<string, unknown> = {},
  now = Date.now(),
): string {
  return makeToken({ exp: Math.floor(now / 1000) + seconds, ...extraClaims });
}
