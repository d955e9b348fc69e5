/// <reference types="vitest/config" />
import { promisify } from "node:util";
import { brotliCompress, constants } from "node:zlib";
import { defineConfig, type Plugin } from "vite";
import react from "@vitejs/plugin-react";

/** Brotli size budget of the one script, with every feature in. */
const SCRIPT_BUDGET_BYTES = 91_201;

/** Prints the brotli size of the built script against its budget (on stderr, so make shows it). */
function scriptBudget(): Plugin {
  let script: Buffer | undefined;
  return {
    name: "sagewell-script-budget",
    apply: "build",
    generateBundle(_options, bundle) {
      const entry = Object.values(bundle).find(
        (output) => output.type === "chunk" && output.isEntry,
      );
      script = entry?.type === "chunk" ? Buffer.from(entry.code) : undefined;
    },
    async closeBundle() {
      if (!script) return;
      const compressed = await promisify(brotliCompress)(script, {
        params: { [constants.BROTLI_PARAM_QUALITY]: 11 },
      });
      const verdict = compressed.length <= SCRIPT_BUDGET_BYTES ? "within" : "OVER";
      process.stderr.write(
        `interface script: ${compressed.length.toLocaleString("en-US")} bytes brotli, ${verdict} ` +
          `the budget of ${SCRIPT_BUDGET_BYTES.toLocaleString("en-US")} bytes\n`,
      );
    },
  };
}

// The desktop shell embeds the build output: one document, one script bundle,
// one style sheet and the images. Bundle and style sheet carry a content hash in
// their names (cached for good; a new build means new names) and are referred
// to from the site root, so that a document served at a nested path such as
// /history/123 still finds them.
export default defineConfig({
  plugins: [react(), scriptBudget()],
  base: "/",
  build: {
    outDir: "dist",
    emptyOutDir: true,
    cssCodeSplit: false,
    assetsInlineLimit: 0,
    modulePreload: false,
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
    include: ["src/**/*.test.{ts,tsx}"],
    setupFiles: ["./src/testSetup.ts"],
    restoreMocks: true,
  },
});
