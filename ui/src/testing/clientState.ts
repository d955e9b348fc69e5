// Module state of the server link shared by every test that talks to a server: stored
// values, the held token, the error log and the current address.

import { vi } from "vitest";
import { clearErrorLog } from "../errors/errorLog";
import { setApiBaseUrl } from "../server/apiClient";
import { clearAuthToken } from "../server/token";

/** A fresh client pointed at `serverUrl`, with the console's error lines kept quiet. */
export function resetClientState(serverUrl: string): void {
  vi.spyOn(console, "error").mockImplementation(() => undefined);
  localStorage.clear();
  clearAuthToken();
  clearErrorLog();
  setApiBaseUrl(serverUrl);
}
