import { defineConfig } from "@playwright/test";
import base from "../playwright.config";

// The scene-under-load benchmark (run by `make bench`, not by `make test`): the built interface
// in Chromium against a reference server streaming a long run at a fixed rate.
export default defineConfig({
  ...base,
  testDir: ".",
  testMatch: "sceneLoad.load.ts",
  globalSetup: "./globalSetup.ts",
  outputDir: "../test-results/scene-load-output",
  timeout: 600_000,
});
