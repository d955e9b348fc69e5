/** Headers of every update request: keep caches on the way from answering with an old manifest. */
export function updateCheckHeaders(now: number = Date.now()): Record<string, string> {
  return {
    "Cache-Control": "no-cache, no-store, max-age=0",
    Pragma: "no-cache",
    Expires: "0",
    "X-Sagewell-Update-Check": String(now),
  };
}

export const UPDATE_TIMEOUT_MS = 15000;
export const UPDATE_RECHECK_MS = 30 * 60 * 1000;
