/**
 * Stand-ins that hold the layout of panels still to come (history
 * browser). Each keeps the root's
 * contract: it receives the values and callbacks the real panel will receive.
 */

import { BrandLockup } from "./MainHeader";

export function HistorySlot({
  onBack,
}: {
  onBack: () => void;
  onFollowUp: (entry: { prompt: string; final_output: string }) => void;
}) {
  return (
    <div className="app-history">
      <header className="main-header history-header">
        <BrandLockup subtitle="History" />
        <div className="header-actions">
          <button type="button" className="btn" onClick={onBack}>
            Back
          </button>
        </div>
      </header>
      <h1 className="history-heading">Your previous analyses</h1>
    </div>
  );
}
