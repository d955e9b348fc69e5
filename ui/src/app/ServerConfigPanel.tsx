import { useId, useState, type KeyboardEvent } from "react";
import { defaultApiBaseUrl, normalizeBaseUrl } from "../server/apiClient";
import type { ServerSettings } from "./useServerSettings";

export interface ServerConfigPanelProps {
  settings: ServerSettings;
  onCheckForUpdatesNow: () => void;
  /** The outcome of the latest update check in one line (empty when there is none). */
  updateCheckLine: string;
}

/** Points the client at another server, back at the default one, or asks for an update check. */
export function ServerConfigPanel(props: ServerConfigPanelProps) {
  const { settings, onCheckForUpdatesNow, updateCheckLine } = props;
  const inputId = useId();
  // The line answers this panel's button: an earlier check's outcome is not repeated here.
  const [checkAsked, setCheckAsked] = useState(false);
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
          onClick={() => {
            setCheckAsked(true);
            onCheckForUpdatesNow();
          }}
        >
          Check updates
        </button>
        <span className="update-check-line" role="status">
          {checkAsked ? updateCheckLine : ""}
        </span>
      </div>
    </div>
  );
}
