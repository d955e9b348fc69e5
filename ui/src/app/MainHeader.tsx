import type { ConnectionState } from "../server/connection";
import { ConnectionPill } from "./ConnectionPill";
import { ICON_URL } from "./assets";

export interface MainHeaderProps {
  connection: ConnectionState;
  onHistory: () => void;
  onLogout: () => void;
}

export function BrandLockup({ subtitle }: { subtitle: string }) {
  return (
    <div className="brand-lockup">
      <img className="brand-icon" src={ICON_URL} alt="" draggable={false} />
      <div className="brand-text">
        <span className="brand-name">SAGEWELL</span>
        <span className="brand-subtitle">{subtitle}</span>
      </div>
    </div>
  );
}

export function MainHeader({ connection, onHistory, onLogout }: MainHeaderProps) {
  return (
    <header className="main-header client-header">
      <BrandLockup subtitle="Client workspace" />
      <span className="header-badge">CLIENT</span>
      <div className="header-actions">
        <ConnectionPill state={connection} />
        <button type="button" className="btn btn-secondary header-history-btn" onClick={onHistory}>
          History
        </button>
        <button type="button" className="btn" onClick={onLogout}>
          Logout
        </button>
      </div>
    </header>
  );
}
