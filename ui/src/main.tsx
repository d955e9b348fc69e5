import { StrictMode } from "react";
import { createRoot } from "react-dom/client";
import "./kit/tokens.css";
import "./kit/base.css";
import "./kit/kit.css";
import "./app/login.css";
import "./app/app.css";
import "./update/update.css";
import { App } from "./app/App";
import { initTheme } from "./kit/theme";
import { isDesktopShell } from "./shell/bridge";
import { setTokenVault } from "./server/token";
import { keyringVault } from "./server/keyringVault";
import { getApiBaseUrl } from "./server/apiClient";

// The theme is applied before the first draw so nothing flashes in another look.
initTheme();
// The desktop client keeps the session token in the system keyring, not on disk.
if (isDesktopShell()) setTokenVault(keyringVault(getApiBaseUrl));

const rootElement = document.getElementById("root");
if (rootElement) {
  createRoot(rootElement).render(
    <StrictMode>
      <App />
    </StrictMode>,
  );
}
