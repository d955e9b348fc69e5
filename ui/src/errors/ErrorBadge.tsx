import { badgeText } from "./errorPanelModel";
import "./errorPanel.css";

/** The corner badge that counts the errors worth attention and opens the log. */
export function ErrorBadge({ count, onOpen }: { count: number; onOpen: () => void }) {
  return (
    <button type="button" className="error-badge" onClick={onOpen}>
      <span className="error-badge-dot" aria-hidden="true" />
      {badgeText(count)}
    </button>
  );
}
