/**
 * Start-up settings the desktop shell hands to the page before any page script
 * runs (window.__SAGEWELL_START__); absent in an ordinary browser.
 */

declare global {
  interface Window {
    __SAGEWELL_START__?: unknown;
  }
}

/**
 * The analysis server the shell was started for (its SAGEWELL_SERVER_URL), or
 * nothing. It is a default only: an address the user stored still wins.
 */
export function shellServerUrl(): string | undefined {
  const settings = typeof window === "undefined" ? undefined : window.__SAGEWELL_START__;
  if (typeof settings !== "object" || settings === null) return undefined;
  const url: unknown = (settings as Record<string, unknown>).serverUrl;
  return typeof url === "string" && url.trim() !== "" ? url : undefined;
}
