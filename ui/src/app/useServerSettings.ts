import { useReducer, useRef, useState } from "react";
import {
  errorMessage,
  getApiBaseUrl,
  hasApiBaseUrlOverride,
  resetApiBaseUrl,
} from "../server/apiClient";
import { checkServerHealth } from "../server/connection";
import { checkServerAddress } from "./serverAddress";

/**
 * The login screen's server settings: the Server URL field, Connect with its
 * error and busy state, and Reset. Kept by the screen rather than the panel, so
 * hiding the panel neither forgets a running Connect nor its error.
 */
export function useServerSettings(onServerUrlChange: () => void) {
  // Read once when the screen is shown; Connect and Reset rewrite it.
  const [serverUrl, setServerUrl] = useState(getApiBaseUrl);
  const [configError, setConfigError] = useState("");
  const [connecting, setConnecting] = useState(false);
  // A second Connect (a double click, Enter and a click) cannot start before the
  // first one's state has rendered; this guard sees it at once.
  const connectRunning = useRef(false);
  // Storage is not React state: Connect and Reset render again after writing it,
  // even when the field and the error text stay the same.
  const [, storageChanged] = useReducer((count: number) => count + 1, 0);

  async function connect(): Promise<void> {
    if (connectRunning.current) return;
    const check = checkServerAddress(serverUrl);
    if (!check.ok) {
      setConfigError(check.error);
      return;
    }
    const failureText = `Could not connect to ${check.url}`;
    connectRunning.current = true;
    setConfigError("");
    setConnecting(true);
    try {
      const health = await checkServerHealth({ candidateUrl: check.url, persistSuccess: true });
      if (health.connected) {
        setServerUrl(health.url || check.url);
        onServerUrlChange();
      } else {
        setConfigError(failureText);
      }
    } catch (error) {
      setConfigError(errorMessage(error) || failureText);
    } finally {
      connectRunning.current = false;
      setConnecting(false);
      storageChanged();
    }
  }

  function reset(): void {
    resetApiBaseUrl();
    setServerUrl(getApiBaseUrl());
    setConfigError("");
    storageChanged();
    onServerUrlChange();
  }

  return {
    serverUrl,
    setServerUrl,
    configError,
    connecting,
    // Read at every render: a sign-in with the field filled stores the address too,
    // and the busy state it ends with renders the screen again.
    hasOverride: hasApiBaseUrlOverride(),
    connect,
    reset,
  };
}

export type ServerSettings = ReturnType<typeof useServerSettings>;
