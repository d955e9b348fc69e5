import { useId, type KeyboardEvent } from "react";
import { defaultApiBaseUrl, normalizeBaseUrl } from "../server/apiClient";
import type { ServerSettings } from "./useServerSettings";

export interface ServerConfigPanelProps {
  settings: ServerSettings;
  onCheckForUpdatesNow: () => void;
}

/** Points the client at another server, back at the default one, or asks for an update check. */
export function ServerConfigPanel({ settings, onCheckForUpdatesNow }: ServerConfigPanelProps) {
  const inputId = useId();
  const { serverUrl, configError, connecting, hasOverride } = settings;

  function handleKeyDown(event: KeyboardEvent<HTMLInputElement>) {
    if (event.key !== "Enter") return;
    event.preventDefault();
    void settings.connect();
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
        onChange={(event) => settings.setServerUrl(event.target.value)}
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
          onClick={() => void settings.connect()}
        >
          {connecting ? "Connecting..." : "Connect"}
        </button>
        {hasOverride && (
          <button
            type="button"
            className="login-button small"
            disabled={connecting}
            onClick={settings.reset}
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
