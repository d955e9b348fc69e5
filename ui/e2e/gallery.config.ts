// Build of the report gallery, a fixture page that only the end-to-end suite serves
// (and `npx vite --config e2e/gallery.config.ts` in development); never shipped.
import path from "node:path";
import { defineConfig } from "vite";
import react from "@vitejs/plugin-react";

export default defineConfig({
  root: path.resolve(import.meta.dirname, "../src/report/gallery"),
  plugins: [react()],
  base: "./",
  build: { emptyOutDir: true, assetsInlineLimit: 0 },
  server: { host: "127.0.0.1", port: 5174 },
});
