import { StrictMode } from "react";
import { createRoot } from "react-dom/client";
import "../../kit/tokens.css";
import "../../kit/base.css";
import "../../kit/kit.css";
import { initTheme } from "../../kit/theme";
import { ReportGallery, type GalleryInput } from "./ReportGallery";

declare global {
  interface Window {
    /** What the end-to-end suite hands in: a real record and its simulation events. */
    __SAGEWELL_GALLERY__?: GalleryInput;
  }
}

initTheme();
const root = document.getElementById("root");
if (root) {
  createRoot(root).render(
    <StrictMode>
      <ReportGallery {...(window.__SAGEWELL_GALLERY__ ?? {})} />
    </StrictMode>,
  );
}
