// Starts the reference analysis server (the C++ binary) for integration tests:
// a fresh data folder, accounts created through its own CLI, a free port.

import { spawn, spawnSync, type ChildProcess } from "node:child_process";
import { existsSync, mkdtempSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import path from "node:path";
import { fileURLToPath } from "node:url";

const REPO_ROOT = path.resolve(path.dirname(fileURLToPath(import.meta.url)), "../../..");

/** The server binary: SAGEWELL_SERVER_BINARY, else the dev build's. */
export const REFERENCE_SERVER_BINARY =
  process.env.SAGEWELL_SERVER_BINARY ?? path.join(REPO_ROOT, "build/dev/server/sagewell-server");

export const referenceServerBuilt = existsSync(REFERENCE_SERVER_BINARY);

/** Why integration tests are skipped, or nothing when they can run. */
export const referenceServerSkipReason = referenceServerBuilt
  ? undefined
  : `reference server not built at ${REFERENCE_SERVER_BINARY}; run "make build" (or set SAGEWELL_SERVER_BINARY)`;

export interface ReferenceAccount {
  readonly username: string;
  readonly password: string;
  readonly role: "operator" | "client";
  readonly clientId?: string;
}

export interface ReferenceServerOptions {
  readonly accounts?: readonly ReferenceAccount[];
  /** Honour the per-request fault injection headers. */
  readonly testFaults?: boolean;
  readonly extraArgs?: readonly string[];
}

export interface ReferenceServer {
  /** "http://127.0.0.1:<port>". */
  readonly url: string;
  readonly dataDir: string;
  stop(): Promise<void>;
}

const STARTUP_TIMEOUT_MS = 15000;

function addAccount(dataDir: string, account: ReferenceAccount): void {
  const args = ["user", "add", account.username, "--role", account.role, "--data-dir", dataDir];
  if (account.clientId) args.push("--client-id", account.clientId);
  const result = spawnSync(REFERENCE_SERVER_BINARY, args, {
    input: `${account.password}\n`,
    encoding: "utf8",
    env: { ...process.env, SAGEWELL_PASSWORD: "" },
  });
  if (result.status !== 0) {
    throw new Error(`adding ${account.username} failed: ${result.stderr || result.error}`);
  }
}

function waitForAddress(child: ChildProcess, stderr: () => string): Promise<string> {
  return new Promise((resolve, reject) => {
    let output = "";
    const timer = setTimeout(
      () => fail(new Error("no listening line in time")),
      STARTUP_TIMEOUT_MS,
    );
    const fail = (error: Error) => {
      clearTimeout(timer);
      reject(new Error(`reference server did not start: ${error.message}\n${stderr()}`));
    };
    child.once("error", fail);
    child.once("exit", (code) => fail(new Error(`exited with ${code}`)));
    child.stdout?.on("data", (chunk: Buffer) => {
      output += chunk.toString("utf8");
      const match = /listening on (http:\/\/\S+)/.exec(output);
      if (match) {
        clearTimeout(timer);
        child.removeAllListeners("exit");
        resolve(match[1].replace(/\/+$/, ""));
      }
    });
  });
}

export async function startReferenceServer(
  options: ReferenceServerOptions = {},
): Promise<ReferenceServer> {
  if (!referenceServerBuilt) throw new Error(referenceServerSkipReason);
  const dataDir = mkdtempSync(path.join(tmpdir(), "sagewell-ref-"));
  try {
    for (const account of options.accounts ?? []) addAccount(dataDir, account);
    const args = ["serve", "--listen", "127.0.0.1:0", "--data-dir", dataDir, "--pacing", "fast"];
    args.push("--log-level", "error");
    if (options.testFaults) args.push("--test-faults");
    args.push(...(options.extraArgs ?? []));
    const child = spawn(REFERENCE_SERVER_BINARY, args, { stdio: ["ignore", "pipe", "pipe"] });
    // Never leave a server behind when the test process ends early.
    const killOnExit = () => child.kill("SIGKILL");
    process.once("exit", killOnExit);
    child.once("exit", () => process.removeListener("exit", killOnExit));
    let stderr = "";
    child.stderr?.on("data", (chunk: Buffer) => {
      stderr += chunk.toString("utf8");
    });
    const url = await waitForAddress(child, () => stderr).catch((error: unknown) => {
      child.kill("SIGKILL");
      throw error;
    });
    return {
      url,
      dataDir,
      stop: async () => {
        if (child.exitCode === null && child.signalCode === null) {
          const exited = new Promise((resolve) => child.once("exit", resolve));
          child.kill("SIGTERM");
          await exited;
        }
        rmSync(dataDir, { recursive: true, force: true });
      },
    };
  } catch (error) {
    rmSync(dataDir, { recursive: true, force: true });
    throw error;
  }
}
