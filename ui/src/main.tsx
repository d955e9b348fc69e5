import { StrictMode } from "react";
import { createRoot } from "react-dom/client";
import { Placeholder } from "./Placeholder";

const rootElement = document.getElementById("root");
if (rootElement) {
  createRoot(rootElement).render(
    <StrictMode>
      <Placeholder />
    </StrictMode>,
  );
}
