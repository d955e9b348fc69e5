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

// The theme is applied before the first draw so nothing flashes in another look.
initTheme();

const rootElement = document.getElementById("root");
if (rootElement) {
  createRoot(rootElement).render(
    <StrictMode>
      <App />
    </StrictMode>,
  );
}
