import { useEffect, useId, useRef, useState, useSyncExternalStore, type FormEvent } from "react";
import type { ConnectionState } from "../server/connection";
import {
  KEYRING_NOTICE_TEXT,
  keyringNoticeShown,
  subscribeKeyringNotice,
} from "../server/keyringNotice";
import { LoginFrame } from "./LoginFrame";
import { ServerConfigPanel } from "./ServerConfigPanel";
import { useServerSettings } from "./useServerSettings";

export const SPLASH_LIFT_MS = 1800;

export interface LoginScreenProps {
  username: string;
  onUsernameChange: (value: string) => void;
  password: string;
  onPasswordChange: (value: string) => void;
  /** Receives the trimmed Server URL field. */
  onSubmit: (serverUrl: string) => void;
  error: string;
  isLoading: boolean;
  connectionStatus: ConnectionState;
  onServerUrlChange: () => void;
  onCheckForUpdatesNow: () => void;
  /** The outcome of the latest update check in one line. */
  updateCheckLine: string;
}

const CONNECTION_LABELS: Readonly<Record<ConnectionState, string>> = {
  connected: "Server available",
  connecting: "Checking server",
  disconnected: "Cannot reach server",
};

export function LoginScreen(props: LoginScreenProps) {
  const { username, password, isLoading, error, connectionStatus } = props;
  const usernameId = useId();
  const passwordId = useId();
  const [lifted, setLifted] = useState(false);
  const [configOpen, setConfigOpen] = useState(false);
  const settings = useServerSettings(props.onServerUrlChange);
  const usernameRef = useRef<HTMLInputElement>(null);
  const keyringNotice = useSyncExternalStore(subscribeKeyringNotice, keyringNoticeShown);

  useEffect(() => {
    const timer = setTimeout(() => setLifted(true), SPLASH_LIFT_MS);
    return () => clearTimeout(timer);
  }, []);

  // The form takes no input while it is hidden under the splash; the username
  // field gets the focus the moment the form is revealed.
  useEffect(() => {
    if (lifted) usernameRef.current?.focus();
  }, [lifted]);

  const canSubmit = username.trim() !== "" && password !== "" && !isLoading;

  function handleSubmit(event: FormEvent<HTMLFormElement>) {
    event.preventDefault();
    if (canSubmit) props.onSubmit(settings.serverUrl.trim());
  }

  return (
    <LoginFrame lifted={lifted}>
      <form className="login-form" onSubmit={handleSubmit}>
        <label className="login-label" htmlFor={usernameId}>
          Username
        </label>
        <input
          ref={usernameRef}
          id={usernameId}
          className="login-input"
          type="text"
          value={username}
          placeholder="Enter your username"
          onChange={(event) => props.onUsernameChange(event.target.value)}
          autoComplete="username"
        />
        <label className="login-label" htmlFor={passwordId}>
          Password
        </label>
        <input
          id={passwordId}
          className="login-input"
          type="password"
          value={password}
          placeholder="Enter your password"
          onChange={(event) => props.onPasswordChange(event.target.value)}
          autoComplete="current-password"
        />
        {error && <div className="login-error">{error}</div>}
        <button type="submit" className="login-button" disabled={!canSubmit}>
          {isLoading ? "Verifying..." : "Enter"}
        </button>
        <div className="login-connection">
          <span className={`connection-dot ${connectionStatus}`} aria-hidden="true" />
          <span className="login-connection-label">{CONNECTION_LABELS[connectionStatus]}</span>
          <button
            type="button"
            className="server-config-toggle"
            title="Server settings"
            aria-expanded={configOpen}
            onClick={() => setConfigOpen((open) => !open)}
          >
            {configOpen ? "Hide" : "Configure"}
          </button>
        </div>
        {keyringNotice && <p className="login-keyring-note">{KEYRING_NOTICE_TEXT}</p>}
      </form>
      {configOpen && (
        <ServerConfigPanel
          settings={settings}
          onCheckForUpdatesNow={props.onCheckForUpdatesNow}
          updateCheckLine={props.updateCheckLine}
        />
      )}
    </LoginFrame>
  );
}
