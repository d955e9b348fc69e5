import { ICON_URL } from "./assets";

/** The one-line status fixed along the bottom of the window on every screen. */
export function ExplanationBar({ text }: { text: string }) {
  return (
    <div className="explanation-bar" role="status">
      <img className="explanation-bar-icon" src={ICON_URL} alt="" draggable={false} />
      <span className="explanation-bar-text">{text}</span>
    </div>
  );
}
