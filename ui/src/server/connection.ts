// Reachability of the analysis server: the "/health" probe (which may activate and
// remember a newly chosen address) and the monitor that keeps the connection state.

import {
  API_URL_STORAGE_KEY,
  getApiBaseUrl,
  isRecord,
  normalizeBaseUrl,
  setApiBaseUrl,
} from "./apiClient";
import { writeStored } from "./storage";

export type ConnectionState = "connecting" | "connected" | "disconnected";

export const HEALTH_TIMEOUT_MS = 5000;

export interface HealthCheckOptions {
  /** Address to probe instead of the current one. */
  readonly candidateUrl?: string;
  /** Remember the address when it answers (only when exactly true). */
  readonly persistSuccess?: boolean;
  /** Make the address current when it answers; follows `persistSuccess` by default. */
  readonly activateSuccess?: boolean;
}

export type HealthResult =
  | ({ readonly connected: true; readonly url: string } & Readonly<Record<string, unknown>>)
  | { readonly connected: false; readonly status: "disconnected"; readonly version: "unknown" };

const UNREACHABLE: HealthResult = { status: "disconnected", version: "unknown", connected: false };

/** Probes "/health"; never raises. Only an answering address is activated or stored. */
export async function checkServerHealth(options: HealthCheckOptions = {}): Promise<HealthResult> {
  const url = normalizeBaseUrl(options.candidateUrl ?? getApiBaseUrl());
  const persist = options.persistSuccess === true;
  const activate = options.activateSuccess ?? persist;
  const abort = new AbortController();
  const timeout = setTimeout(() => abort.abort(), HEALTH_TIMEOUT_MS);
  try {
    const response = await fetch(`${url}/health`, {
      mode: "cors",
      credentials: "omit",
      signal: abort.signal,
    });
    if (!response.ok) return UNREACHABLE;
    const answer: unknown = await response.json();
    // Store before activating so that a refused write changes nothing at all.
    if (persist) writeStored(API_URL_STORAGE_KEY, url);
    if (activate) setApiBaseUrl(url);
    return { ...(isRecord(answer) ? answer : {}), connected: true, url };
  } catch {
    return UNREACHABLE;
  } finally {
    clearTimeout(timeout);
  }
}

// ---------------------------------------------------------------------------
// Monitor

export const CONNECTED_CHECK_INTERVAL_MS = 30000;

/**
 * Delay before the next check, counted from the end of the one that just ran;
 * `failureCount` already includes that check's failure.
 */
export function nextCheckDelayMs(connected: boolean, failureCount: number): number {
  return connected ? CONNECTED_CHECK_INTERVAL_MS : Math.min(2000 + 1000 * failureCount, 5000);
}

/** State shown after a check; `failuresBefore` is the count before this check. */
export function stateAfterCheck(connected: boolean, failuresBefore: number): ConnectionState {
  if (connected) return "connected";
  return failuresBefore === 0 ? "connecting" : "disconnected";
}

export interface ConnectionMonitorOptions {
  readonly onState: (state: ConnectionState) => void;
  /** How one check learns whether the server answers; the current address by default. */
  readonly probe?: () => Promise<boolean>;
}

export interface ConnectionMonitor {
  /** Runs a check now and keeps checking by the schedule until stopped. */
  start(): void;
  /** Cancels the pending check, zeroes the failure count and shows "connecting". */
  reset(): void;
  /** `reset`, then a check now. */
  restart(): void;
  /** Cancels the pending check; a check under way is ignored when it ends. */
  stop(): void;
  readonly failureCount: number;
}

const probeCurrentServer = async (): Promise<boolean> => (await checkServerHealth()).connected;

export function createConnectionMonitor(options: ConnectionMonitorOptions): ConnectionMonitor {
  const probe = options.probe ?? probeCurrentServer;
  let failureCount = 0;
  let pending: ReturnType<typeof setTimeout> | undefined;
  // Raised by every stop or reset so a check that was under way cannot schedule again.
  let epoch = 0;

  const cancelPending = () => {
    if (pending !== undefined) clearTimeout(pending);
    pending = undefined;
  };

  const runCheck = async (checkEpoch: number) => {
    pending = undefined;
    const connected = await probe().catch(() => false);
    if (checkEpoch !== epoch) return;
    options.onState(stateAfterCheck(connected, failureCount));
    failureCount = connected ? 0 : failureCount + 1;
    pending = setTimeout(
      () => void runCheck(checkEpoch),
      nextCheckDelayMs(connected, failureCount),
    );
  };

  const monitor: ConnectionMonitor = {
    start() {
      cancelPending();
      epoch += 1;
      void runCheck(epoch);
    },
    reset() {
      cancelPending();
      epoch += 1;
      failureCount = 0;
      options.onState("connecting");
    },
    restart() {
      monitor.reset();
      monitor.start();
    },
    stop() {
      cancelPending();
      epoch += 1;
    },
    get failureCount() {
      return failureCount;
    },
  };
  return monitor;
}

/** Creates a monitor and runs its first check at once. */
export function startConnectionMonitor(
  onState: (state: ConnectionState) => void,
): ConnectionMonitor {
  const monitor = createConnectionMonitor({ onState });
  monitor.start();
  return monitor;
}

export function restartConnectionMonitor(monitor: ConnectionMonitor): void {
  monitor.restart();
}
