// Starts the reference server on a fresh data folder, builds the interface against
// it and serves the build. The addresses and the account reach the tests through env.
import { spawnSync } from "node:child_process";
import { mkdtempSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import path from "node:path";
import { startReferenceServer, type ReferenceAccount } from "../src/testing/referenceServer";
import { serveStatic } from "./staticServer";

const uiRoot = path.resolve(import.meta.dirname, "..");

const E2E_CLIENT: ReferenceAccount = {
  username: "avery",
  password: "e2e-client-pass-1",
  role: "client",
  clientId: "acme-e2e",
};

const E2E_OPERATOR: ReferenceAccount = {
  username: "orla",
  password: "e2e-operator-pass-1",
  role: "operator",
};

export default async function globalSetup() {
  // Test faults are honoured only when a test arms one for the account's next run.
  const server = await startReferenceServer({
    accounts: [E2E_CLIENT, E2E_OPERATOR],
    testFaults: true,
  });
  const outDir = mkdtempSync(path.join(tmpdir(), "sagewell-e2e-ui-"));
  const build = spawnSync(
    "npx",
    ["vite", "build", "--outDir", outDir, "--emptyOutDir", "--logLevel", "warn"],
    {
      cwd: uiRoot,
      env: { ...process.env, VITE_API_BASE_URL: server.url, VITE_PLATFORM: "web" },
      encoding: "utf8",
    },
  );
  if (build.status !== 0) {
    await server.stop();
    rmSync(outDir, { recursive: true, force: true });
    throw new Error(`interface build failed:\n${build.stdout}\n${build.stderr}`);
  }
  // Fixture pages served beside the app: the report gallery (every report view) and the
  // error log layer with a store the tests can fill.
  for (const [config, folder] of [
    ["e2e/gallery.config.ts", "gallery"],
    ["e2e/errorLogFixture.config.ts", "error-log"],
  ]) {
    const fixture = spawnSync(
      "npx",
      [
        "vite",
        "build",
        "--config",
        config,
        "--outDir",
        path.join(outDir, folder),
        "--logLevel",
        "warn",
      ],
      { cwd: uiRoot, encoding: "utf8" },
    );
    if (fixture.status !== 0) {
      await server.stop();
      rmSync(outDir, { recursive: true, force: true });
      throw new Error(`${folder} build failed:\n${fixture.stdout}\n${fixture.stderr}`);
    }
  }
  const site = await serveStatic(outDir);

  process.env.E2E_SERVER_URL = server.url;
  process.env.E2E_UI_URL = site.url;
  process.env.E2E_USERNAME = E2E_CLIENT.username;
  process.env.E2E_PASSWORD = E2E_CLIENT.password;
  process.env.E2E_OPERATOR_USERNAME = E2E_OPERATOR.username;
  process.env.E2E_OPERATOR_PASSWORD = E2E_OPERATOR.password;

  return async () => {
    await site.close();
    await server.stop();
    rmSync(outDir, { recursive: true, force: true });
  };
}
