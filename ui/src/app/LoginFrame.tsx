import type { ReactNode } from "react";
import { LOGO_URL } from "./assets";

/** The login layout: logo splash above the form area. Shared by the login and its fade-out. */
export function LoginFrame({ lifted, children }: { lifted: boolean; children: ReactNode }) {
  return (
    <div className="login-screen">
      <div className={lifted ? "login-splash-wrapper lifted" : "login-splash-wrapper"}>
        <img className="login-logo" src={LOGO_URL} alt="Sagewell" draggable={false} />
      </div>
      <div className={lifted ? "login-form-wrapper visible" : "login-form-wrapper"}>{children}</div>
    </div>
  );
}
