/// <reference types="vitest/config" />
import { existsSync, readFileSync } from "node:fs";
import path from "node:path";
import { brotliCompressSync, constants } from "node:zlib";
import { defineConfig, type Plugin } from "vite";
import react from "@vitejs/plugin-react";

/** Brotli size budget of the one script, with every feature in. */
const SCRIPT_BUDGET_BYTES = 91_201;

/** Prints the brotli size of the built script against its budget (on stderr, so make shows it). */
function scriptBudget(): Plugin {
  let script = "";
  return {
    name: "sagewell-script-budget",
    apply: "build",
    configResolved(config) {
      script = path.resolve(config.root, config.build.outDir, "assets/index.js");
    },
    closeBundle() {
      if (!existsSync(script)) return;
      const size = brotliCompressSync(readFileSync(script), {
        params: { [constants.BROTLI_PARAM_QUALITY]: 11 },
      }).length;
      const verdict = size <= SCRIPT_BUDGET_BYTES ? "within" : "OVER";
      process.stderr.write(
        `interface script: ${size.toLocaleString("en-US")} bytes brotli, ${verdict} the budget of ` +
          `${SCRIPT_BUDGET_BYTES.toLocaleString("en-US")} bytes\n`,
      );
    },
  };
}

// The desktop shell embeds the build output: one document, one script bundle,
// one style sheet and the images, with stable names.
export default defineConfig({
  plugins: [react(), scriptBudget()],
  base: "./",
  build: {
    outDir: "dist",
    emptyOutDir: true,
    cssCodeSplit: false,
    assetsInlineLimit: 0,
    modulePreload: false,
    rollupOptions: {
      output: {
        entryFileNames: "assets/index.js",
        chunkFileNames: "assets/index.js",
        assetFileNames: "assets/[name][extname]",
        codeSplitting: false,
      },
    },
  },
  server: { host: "127.0.0.1", port: 5173 },
  preview: { host: "127.0.0.1", port: 4173 },
  test: {
    environment: "jsdom",
    include: ["src/**/*.test.{ts,tsx}"],
    setupFiles: ["./src/testSetup.ts"],
    restoreMocks: true,
  },
});
