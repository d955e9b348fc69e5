import { badgeText } from "./errorPanelModel";
import "./errorPanel.css";

/** The corner badge that counts the errors worth attention and opens the log. */
export function ErrorBadge(props: { count: number; hidden?: boolean; onOpen: () => void }) {
  return (
    <button type="button" className="error-badge" hidden={props.hidden} onClick={props.onOpen}>
      <span className="error-badge-dot" aria-hidden="true" />
      {badgeText(props.count)}
    </button>
  );
}
