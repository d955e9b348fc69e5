// A session host for tests that records every call the session sequences make.

import type { SessionHost } from "../server/session";

export type HostCall = [string, ...unknown[]];

export function recordingHost(): {
  host: SessionHost;
  calls: HostCall[];
  named: (name: string) => HostCall[];
} {
  const calls: HostCall[] = [];
  const record =
    (name: string) =>
    (...args: unknown[]) => {
      calls.push([name, ...args]);
    };
  const host: SessionHost = {
    showScreen: record("showScreen"),
    setAgents: record("setAgents"),
    setNoTheoryAgents: record("setNoTheoryAgents"),
    setTheorySummary: record("setTheorySummary"),
    setClientId: record("setClientId"),
    setRole: record("setRole"),
    setSavedData: record("setSavedData"),
    setScrapedSources: record("setScrapedSources"),
    setLoginError: record("setLoginError"),
    setLoginBusy: record("setLoginBusy"),
    clearUsername: record("clearUsername"),
    clearPassword: record("clearPassword"),
    resetWorkspace: record("resetWorkspace"),
    startDensityBounds: record("startDensityBounds"),
    connectionMonitor: { reset: record("monitor.reset"), start: record("monitor.start") },
  };
  return { host, calls, named: (name) => calls.filter(([callName]) => callName === name) };
}
