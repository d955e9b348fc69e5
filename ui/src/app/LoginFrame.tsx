import type { ReactNode } from "react";
import { LOGO_URL } from "./assets";

export interface LoginFrameProps {
  lifted: boolean;
  /** A still copy (the greeting): the logo is shown as it stands, without its fade-in. */
  still?: boolean;
  children: ReactNode;
}

/** The login layout: logo splash above the form area. Shared by the login and its fade-out. */
export function LoginFrame({ lifted, still = false, children }: LoginFrameProps) {
  return (
    <div className="login-screen">
      <div className={lifted ? "login-splash-wrapper lifted" : "login-splash-wrapper"}>
        <img
          className={still ? "login-logo still" : "login-logo"}
          src={LOGO_URL}
          alt="Sagewell"
          draggable={false}
        />
      </div>
      {/* Inert until revealed: no focus, typing or clicks reach a form that cannot be seen. */}
      <div className={lifted ? "login-form-wrapper visible" : "login-form-wrapper"} inert={!lifted}>
        {children}
      </div>
    </div>
  );
}
