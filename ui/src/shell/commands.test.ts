import { afterEach, describe, expect, it } from "vitest";
import { isDesktopShell, type ShellBridge } from "./bridge";
import {
  fallbackInstallInfo,
  getAppVersion,
  getBundleVersion,
  getInstallInfo,
  releaseResource,
  restartApp,
} from "./commands";

type Call = { command: string; args: Record<string, unknown> | undefined };

/** Stands in for the shell's injected bridge, answering from a table. */
function installBridge(answers: Record<string, unknown>): Call[] {
  const calls: Call[] = [];
  const bridge: ShellBridge = {
    invoke(command, args) {
      calls.push({ command, args });
      return command in answers
        ? Promise.resolve(answers[command])
        : Promise.reject(`command \`${command}\` not allowed for window \`main\``);
    },
    transformCallback: () => 0,
    unregisterCallback: () => {},
  };
  window.__SAGEWELL_SHELL__ = bridge;
  return calls;
}

afterEach(() => {
  delete window.__SAGEWELL_SHELL__;
});

describe("outside the desktop shell", () => {
  it("answers without any call", async () => {
    expect(isDesktopShell()).toBe(false);
    await expect(getInstallInfo()).resolves.toEqual(fallbackInstallInfo());
    await expect(getBundleVersion("/opt/app")).resolves.toBeNull();
    await expect(getAppVersion()).resolves.toBeNull();
    await expect(restartApp()).resolves.toBeUndefined();
    await expect(releaseResource(3)).resolves.toBeUndefined();
  });

  it("has a fallback record with null texts, false flags and a reason", () => {
    const info = fallbackInstallInfo();
    expect(info).toMatchObject({
      runningVersion: null,
      executablePath: null,
      bundlePath: null,
      bundleVersion: null,
      installableBundle: false,
      bundleVersionMatchesRunning: false,
    });
    expect(info.detail).toMatch(/not running inside the desktop shell/);
  });
});

describe("inside the desktop shell", () => {
  const record = {
    runningVersion: "0.1.86",
    executablePath: "/opt/sagewell/sagewell-client",
    bundlePath: "/opt/sagewell",
    bundleVersion: "0.1.86",
    installableBundle: true,
    bundleVersionMatchesRunning: true,
    detail: null,
  };

  it("invokes the shell's commands with their arguments", async () => {
    const calls = installBridge({
      app_install_info: record,
      app_bundle_version: null,
      "app:version": "0.1.86",
      "process:restart": null,
      "resources:close": null,
    });
    expect(isDesktopShell()).toBe(true);
    await expect(getInstallInfo()).resolves.toEqual(record);
    await expect(getBundleVersion("/opt/sagewell")).resolves.toBeNull();
    await expect(getAppVersion()).resolves.toBe("0.1.86");
    await restartApp();
    await releaseResource(4);
    expect(calls).toEqual([
      { command: "app_install_info", args: {} },
      { command: "app_bundle_version", args: { bundlePath: "/opt/sagewell" } },
      { command: "app:version", args: {} },
      { command: "process:restart", args: {} },
      { command: "resources:close", args: { rid: 4 } },
    ]);
  });

  it("passes the shell's error text through unchanged", async () => {
    installBridge({});
    await expect(getAppVersion()).rejects.toBe(
      "command `app:version` not allowed for window `main`",
    );
  });
});
