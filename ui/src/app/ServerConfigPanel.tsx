import { useId, useState, type KeyboardEvent } from "react";
import {
  errorMessage,
  hasApiBaseUrlOverride,
  getApiBaseUrl,
  resetApiBaseUrl,
  defaultApiBaseUrl,
  normalizeBaseUrl,
} from "../server/apiClient";
import { checkServerHealth } from "../server/connection";
import { checkServerAddress } from "./serverAddress";

export interface ServerConfigPanelProps {
  serverUrl: string;
  onServerUrlFieldChange: (url: string) => void;
  onServerUrlChange: () => void;
  onCheckForUpdatesNow: () => void;
}

/** Points the client at another server, back at the default one, or asks for an update check. */
export function ServerConfigPanel({
  serverUrl,
  onServerUrlFieldChange,
  onServerUrlChange,
  onCheckForUpdatesNow,
}: ServerConfigPanelProps) {
  const inputId = useId();
  const [configError, setConfigError] = useState("");
  const [connecting, setConnecting] = useState(false);
  // Re-read after every Connect and Reset: storage is not a React state.
  const [hasOverride, setHasOverride] = useState(hasApiBaseUrlOverride);

  async function connect() {
    const check = checkServerAddress(serverUrl);
    if (!check.ok) {
      setConfigError(check.error);
      return;
    }
    const failureText = `Could not connect to ${check.url}`;
    setConfigError("");
    setConnecting(true);
    try {
      const health = await checkServerHealth({ candidateUrl: check.url, persistSuccess: true });
      if (health.connected) {
        onServerUrlFieldChange(health.url || check.url);
        onServerUrlChange();
      } else {
        setConfigError(failureText);
      }
    } catch (error) {
      setConfigError(errorMessage(error) || failureText);
    } finally {
      setHasOverride(hasApiBaseUrlOverride());
      setConnecting(false);
    }
  }

  function reset() {
    resetApiBaseUrl();
    onServerUrlFieldChange(getApiBaseUrl());
    setConfigError("");
    setHasOverride(hasApiBaseUrlOverride());
    onServerUrlChange();
  }

  function handleKeyDown(event: KeyboardEvent<HTMLInputElement>) {
    if (event.key !== "Enter") return;
    event.preventDefault();
    if (!connecting) void connect();
  }

  return (
    <div className="server-config">
      <label className="login-label" htmlFor={inputId}>
        Server URL
      </label>
      <input
        id={inputId}
        className="login-input"
        type="text"
        value={serverUrl}
        placeholder={normalizeBaseUrl(defaultApiBaseUrl())}
        onChange={(event) => onServerUrlFieldChange(event.target.value)}
        onKeyDown={handleKeyDown}
        autoComplete="url"
        spellCheck={false}
      />
      {configError && <div className="login-error">{configError}</div>}
      <div className="server-config-actions">
        <button
          type="button"
          className="login-button small"
          disabled={connecting}
          onClick={() => void connect()}
        >
          {connecting ? "Connecting..." : "Connect"}
        </button>
        {hasOverride && (
          <button
            type="button"
            className="login-button small"
            disabled={connecting}
            onClick={reset}
          >
            Reset
          </button>
        )}
        <button
          type="button"
          className="login-button small"
          disabled={connecting}
          onClick={onCheckForUpdatesNow}
        >
          Check updates
        </button>
      </div>
    </div>
  );
}
