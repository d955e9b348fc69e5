import type { ConnectionState } from "../server/connection";

const PILL_LABELS: Readonly<Record<ConnectionState, string>> = {
  connected: "Online",
  connecting: "Connecting",
  disconnected: "Offline",
};

export function ConnectionPill({ state }: { state: ConnectionState }) {
  return (
    <span className={`status-pill ${state}`}>
      <span className={`connection-dot ${state}`} aria-hidden="true" />
      {PILL_LABELS[state]}
    </span>
  );
}
