/// <reference types="vitest/config" />
import { defineConfig } from "vite";
import react from "@vitejs/plugin-react";
import { bundleBudget } from "./bundleBudget";

// The desktop shell embeds the build output: one document, one script bundle,
// one style sheet and the images. Bundle and style sheet carry a content hash in
// their names (cached for good; a new build means new names) and are referred
// to from the site root, so that a document served at a nested path such as
// /history/123 still finds them.
export default defineConfig({
  plugins: [react(), bundleBudget()],
  base: "/",
  build: {
    outDir: "dist",
    emptyOutDir: true,
    cssCodeSplit: false,
    assetsInlineLimit: 0,
    modulePreload: false,
    // Terser with four compress passes packs the one script about 0.9 KB smaller
    // (brotli) than the default minifier; the script budget counts every byte.
    // Inlining only simple functions (inline: 1) leaves helpers that several
    // places call as one function instead of copies, about 0.14 KB less.
    minify: "terser",
    terserOptions: {
      ecma: 2022,
      module: true,
      compress: { passes: 4, inline: 1 },
      format: { comments: false },
    },
    rollupOptions: {
      output: {
        entryFileNames: "assets/index-[hash].js",
        chunkFileNames: "assets/index-[hash].js",
        // The one style sheet is named after the bundle it belongs to.
        assetFileNames: (asset) =>
          asset.names.some((name) => name.endsWith(".css"))
            ? "assets/index-[hash][extname]"
            : "assets/[name]-[hash][extname]",
        codeSplitting: false,
      },
    },
  },
  server: { host: "127.0.0.1", port: 5173 },
  preview: { host: "127.0.0.1", port: 4173 },
  test: {
    environment: "jsdom",
    include: ["src/**/*.test.{ts,tsx}", "bundleBudget.test.ts"],
    setupFiles: ["./src/testSetup.ts"],
    restoreMocks: true,
  },
});
