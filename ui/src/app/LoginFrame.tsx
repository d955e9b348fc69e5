import { useLayoutEffect, useRef, type ReactNode } from "react";
import { LOGO_URL } from "./assets";

export interface LoginFrameProps {
  lifted: boolean;
  /** A still copy (the greeting): the logo is shown as it stands, without its fade-in. */
  still?: boolean;
  children: ReactNode;
}

/** The login layout: logo splash above the form area. Shared by the login and its fade-out. */
export function LoginFrame({ lifted, still = false, children }: LoginFrameProps) {
  // Inert until revealed: no focus, typing or clicks reach a form that cannot be
  // seen. Set on the element itself, since React 18 knows no `inert` property;
  // a layout effect, so the attribute is in place before the first paint.
  const formArea = useRef<HTMLDivElement>(null);
  useLayoutEffect(() => {
    formArea.current?.toggleAttribute("inert", !lifted);
  }, [lifted]);
  return (
    <main className="login-screen">
      <h1 className="visually-hidden">Sagewell Client sign-in</h1>
      <div className={lifted ? "login-splash-wrapper lifted" : "login-splash-wrapper"}>
        <img
          className={still ? "login-logo still" : "login-logo"}
          src={LOGO_URL}
          alt="Sagewell"
          draggable={false}
        />
      </div>
      <div ref={formArea} className={lifted ? "login-form-wrapper visible" : "login-form-wrapper"}>
        {children}
      </div>
    </main>
  );
}
