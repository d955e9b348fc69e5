import { useEffect, useId, useRef, useState } from "react";
import { LoginFrame } from "./LoginFrame";

export const LOGIN_TRANSITION_MS = 2200;

/** Fades the signed-in login view out, then reports once that it is done. */
export function LoginTransition({ username, onDone }: { username: string; onDone: () => void }) {
  const inputId = useId();
  const [active, setActive] = useState(false);
  // The latest callback is the one called, whatever re-renders happen in between.
  const onDoneRef = useRef(onDone);
  useEffect(() => {
    onDoneRef.current = onDone;
  }, [onDone]);

  useEffect(() => {
    const frame = requestAnimationFrame(() => setActive(true));
    const timer = setTimeout(() => onDoneRef.current(), LOGIN_TRANSITION_MS);
    return () => {
      cancelAnimationFrame(frame);
      clearTimeout(timer);
    };
  }, []);

  return (
    <div className="login-fade-out">
      <LoginFrame lifted still>
        <div className="login-form">
          <label className="login-label" htmlFor={inputId}>
            Username
          </label>
          <input id={inputId} className="login-input" type="text" value={username} readOnly />
        </div>
      </LoginFrame>
      <div className={active ? "login-fade-overlay active" : "login-fade-overlay"} />
    </div>
  );
}
