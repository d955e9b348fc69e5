import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import type { ShellBridge } from "../shell/bridge";
import { UpdateController, checkOutcomeLine, isUpdateAvailable } from "./controller";
import { UPDATES_OFF_IN_BROWSER } from "./status";
import { PENDING_UPDATE_KEY, readPendingUpdate, writePendingUpdate } from "./marker";

type Handler = (args: Record<string, unknown>) => unknown;

/** Stands in for the shell's injected bridge: each command answers from a handler. */
function installShell(handlers: Record<string, Handler>) {
  const calls: string[] = [];
  const callbacks = new Map<number, (data: unknown) => void>();
  const bridge: ShellBridge = {
    invoke(command, args = {}) {
      calls.push(command);
      const handler = handlers[command];
      if (!handler) return Promise.reject(`command \`${command}\` not allowed`);
      try {
        return Promise.resolve(handler(args));
      } catch (failure) {
        return Promise.reject(failure);
      }
    },
    transformCallback(callback) {
      const id = callbacks.size + 1;
      callbacks.set(id, callback);
      return id;
    },
    unregisterCallback: (id) => callbacks.delete(id),
  };
  window.__SAGEWELL_SHELL__ = bridge;
  const send = (channel: unknown, frames: unknown[]) => {
    const id = Number((JSON.parse(JSON.stringify(channel)) as string).split(":")[1]);
    for (const frame of frames) callbacks.get(id)?.(frame);
  };
  return { calls, send };
}

const installInfo = (runningVersion: string, installable = true) => ({
  runningVersion,
  executablePath: "/home/u/.local/share/sagewell-client/bin/sagewell-client",
  bundlePath: "/home/u/.local/share/sagewell-client/bin",
  bundleVersion: runningVersion,
  installableBundle: installable,
  bundleVersionMatchesRunning: true,
  detail: installable ? null : "This installation is updated by the system package manager.",
});

const offer = (version: string) => ({
  rid: 1,
  currentVersion: "0.1.86",
  version,
  date: null,
  body: null,
  rawJson: { version },
});

/** Lets every settled promise run its continuations. */
async function settle() {
  for (let i = 0; i < 20; i += 1) await Promise.resolve();
}

let warn: ReturnType<typeof vi.spyOn>;
let error: ReturnType<typeof vi.spyOn>;

beforeEach(() => {
  vi.useFakeTimers();
  warn = vi.spyOn(console, "warn").mockImplementation(() => {});
  error = vi.spyOn(console, "error").mockImplementation(() => {});
});

afterEach(() => {
  vi.useRealTimers();
  vi.restoreAllMocks();
  localStorage.clear();
  delete window.__SAGEWELL_SHELL__;
});

function shellOffering(version: () => string | null, running = "0.1.86") {
  return installShell({
    app_install_info: () => installInfo(running),
    "app:version": () => running,
    "updater:check": () => {
      const v = version();
      return v ? offer(v) : null;
    },
  });
}

describe("UpdateController", () => {
  it("logs a manifest offering the running version as stale and shows nothing", async () => {
    shellOffering(() => "0.1.86");
    const controller = new UpdateController();
    controller.setEnabled(true);
    await settle();
    expect(warn).toHaveBeenCalledWith(
      "[update] ignoring stale manifest result:",
      "0.1.86",
      "0.1.86",
      { version: "0.1.86" },
    );
    expect(isUpdateAvailable(controller.getState())).toBe(false);
    expect(controller.getState().currentVersion).toBe("0.1.86");
  });

  it("checks when enabled and every 30 minutes only while enabled", async () => {
    const { calls } = shellOffering(() => null);
    const controller = new UpdateController();
    const checks = () => calls.filter((c) => c === "updater:check").length;
    controller.setEnabled(true);
    await settle();
    expect(checks()).toBe(1);
    await vi.advanceTimersByTimeAsync(30 * 60 * 1000);
    expect(checks()).toBe(2);
    controller.setEnabled(false);
    await vi.advanceTimersByTimeAsync(2 * 30 * 60 * 1000);
    expect(checks()).toBe(2);
    controller.setEnabled(true); // coming back to the main screen checks again
    await settle();
    expect(checks()).toBe(3);
  });

  it("runs one check at a time", async () => {
    let release: (value: unknown) => void = () => {};
    const { calls } = installShell({
      app_install_info: () => installInfo("0.1.86"),
      "updater:check": () => new Promise((resolve) => (release = resolve)),
    });
    const controller = new UpdateController();
    const first = controller.checkForUpdate();
    await settle();
    void controller.checkForUpdate();
    void controller.checkForUpdate();
    await settle();
    expect(calls.filter((c) => c === "updater:check")).toHaveLength(1);
    expect(controller.getState().checking).toBe(true);
    release(null);
    await first;
    expect(controller.getState().checking).toBe(false);
    expect(controller.getState().lastCheck).toBeInstanceOf(Date);
  });

  it("blocks a version whose install did not finish until a higher one appears", async () => {
    let offered: string | null = null;
    shellOffering(() => offered);
    writePendingUpdate({
      targetVersion: "0.1.90",
      fromVersion: "0.1.86",
      bundlePath: "/b",
      installedAt: "2026-12-15T10:00:00.000Z",
    });
    const controller = new UpdateController();
    controller.setEnabled(true);
    await settle();
    expect(controller.getState().error).toBe(
      "Update did not finish. Running v0.1.86; expected v0.1.90. The old app relaunched, so the updater will not silently repeat the same install.",
    );
    expect(error).toHaveBeenCalledWith(
      "[update] post-restart verification failed:",
      expect.objectContaining({ targetVersion: "0.1.90" }),
      expect.objectContaining({ runningVersion: "0.1.86" }),
    );
    expect(readPendingUpdate()).not.toBeNull();
    offered = "0.1.90";
    await controller.checkForUpdate();
    expect(controller.getState().offered).toBe(false);
    expect(warn).toHaveBeenCalledWith(
      "[update] suppressing repeated failed update prompt:",
      "0.1.90",
      "0.1.90",
    );
    offered = "0.1.91";
    await controller.checkForUpdate();
    expect(controller.getState()).toMatchObject({ offered: true, version: "0.1.91", error: null });
  });

  it("removes a marker whose target runs and shows nothing", async () => {
    shellOffering(() => null, "0.1.90");
    writePendingUpdate({
      targetVersion: "0.1.90",
      fromVersion: "0.1.86",
      bundlePath: "/b",
      installedAt: "x",
    });
    const controller = new UpdateController();
    controller.setEnabled(true);
    await settle();
    expect(localStorage.getItem(PENDING_UPDATE_KEY)).toBeNull();
    expect(isUpdateAvailable(controller.getState())).toBe(false);
  });

  it("shows the generic text when the shell rejects a check with a text", async () => {
    installShell({
      app_install_info: () => installInfo("0.1.86"),
      "updater:check": () => {
        throw "request failed: SSL peer certificate was not OK";
      },
    });
    const controller = new UpdateController();
    await controller.checkForUpdate();
    expect(controller.getState().error).toBe("Update check failed");
    expect(isUpdateAvailable(controller.getState())).toBe(true);
    controller.dismiss();
    expect(isUpdateAvailable(controller.getState())).toBe(false);
    await controller.checkForUpdate(); // a new failure shows again
    expect(isUpdateAvailable(controller.getState())).toBe(true);
  });

  it("turns download events into progress and installs once however often it is asked", async () => {
    const progress: number[] = [];
    let finishInstall: (value: unknown) => void = () => {};
    const shell = installShell({
      app_install_info: () => installInfo("0.1.86"),
      app_bundle_version: () => "0.2.0",
      "updater:check": () => offer("0.2.0"),
      "updater:download_and_install": (args) => {
        shell.send(args.onEvent, [
          { index: 0, message: { event: "Started", data: { contentLength: 1000 } } },
          { index: 1, message: { event: "Progress", data: { chunkLength: 333 } } },
          { index: 2, message: { event: "Progress", data: { chunkLength: 333 } } },
          { index: 3, message: { event: "Progress", data: { chunkLength: 334 } } },
          { index: 4, message: { event: "Finished" } },
          { index: 5, end: true },
        ]);
        return new Promise((resolve) => (finishInstall = resolve));
      },
    });
    const controller = new UpdateController();
    await controller.checkForUpdate();
    controller.subscribe(() => {
      const value = controller.getState().progress;
      if (value !== progress[progress.length - 1]) progress.push(value);
    });
    const first = controller.downloadAndInstall();
    void controller.downloadAndInstall();
    await settle();
    void controller.downloadAndInstall();
    await settle();
    expect(shell.calls.filter((c) => c === "updater:download_and_install")).toHaveLength(1);
    expect(progress).toEqual([0, 33, 67, 100]);
    expect(readPendingUpdate()).toMatchObject({
      targetVersion: "0.2.0",
      fromVersion: "0.1.86",
      bundlePath: "/home/u/.local/share/sagewell-client/bin",
    });
    finishInstall(null);
    await first;
    expect(controller.getState()).toMatchObject({ readyToRestart: true, downloading: false });
  });

  it("reports an install that left an older version and a copy that cannot install", async () => {
    installShell({
      app_install_info: () => installInfo("0.1.86"),
      app_bundle_version: () => "0.1.86",
      "updater:check": () => offer("0.2.0"),
      "updater:download_and_install": () => null,
    });
    const controller = new UpdateController();
    await controller.checkForUpdate();
    await controller.downloadAndInstall();
    expect(controller.getState().error).toBe(
      "Update install failed. The app bundle still reports v0.1.86; expected v0.2.0.",
    );

    installShell({
      app_install_info: () => installInfo("0.1.86", false),
      "updater:check": () => offer("0.2.0"),
    });
    const packaged = new UpdateController();
    await packaged.checkForUpdate();
    expect(warn).toHaveBeenCalledWith(
      "[update] native updater disabled:",
      "This installation is updated by the system package manager.",
    );
    expect(isUpdateAvailable(packaged.getState())).toBe(false);
  });

  it("keeps a shell install failure generic and the marker in place", async () => {
    installShell({
      app_install_info: () => installInfo("0.1.86"),
      "updater:check": () => offer("0.2.0"),
      "updater:download_and_install": () => {
        throw "installer signature check failed: signature does not match the file";
      },
    });
    const controller = new UpdateController();
    await controller.checkForUpdate();
    await controller.downloadAndInstall();
    expect(controller.getState()).toMatchObject({
      error: "Update install failed",
      downloading: false,
      readyToRestart: false,
    });
    expect(readPendingUpdate()?.targetVersion).toBe("0.2.0");
  });

  it("does nothing outside the desktop shell", async () => {
    const controller = new UpdateController();
    controller.start();
    controller.setEnabled(true);
    await settle();
    expect(controller.getState()).toMatchObject({ offered: false, error: null });
    controller.stop();
  });

  it("says what a check found in one line: up to date, an offer, or why updates are off", async () => {
    const cases: [string, () => void, string][] = [
      ["the running version is current", () => shellOffering(() => null), "Up to date (v0.1.86)"],
      ["a newer one is offered", () => shellOffering(() => "0.2.0"), "Version 0.2.0 is available"],
      [
        "the installation takes no updates",
        () =>
          installShell({
            app_install_info: () => installInfo("0.1.86", false),
            "app:version": () => "0.1.86",
          }),
        "This installation is updated by the system package manager.",
      ],
      ["outside the desktop shell", () => delete window.__SAGEWELL_SHELL__, UPDATES_OFF_IN_BROWSER],
    ];
    for (const [, install, line] of cases) {
      install();
      const controller = new UpdateController();
      const check = controller.checkForUpdate();
      expect(
        checkOutcomeLine(controller.getState().checkOutcome, controller.getState().checking),
      ).toBe("Checking for updates...");
      await check;
      const { checkOutcome, checking } = controller.getState();
      expect(checkOutcomeLine(checkOutcome, checking)).toBe(line);
    }
  });

  it("leaves a failed check to the banner, with no outcome line", async () => {
    installShell({
      app_install_info: () => installInfo("0.1.86"),
      "updater:check": () => {
        throw "network down";
      },
    });
    const controller = new UpdateController();
    await controller.checkForUpdate();
    expect(controller.getState().error).toBe("Update check failed");
    expect(checkOutcomeLine(controller.getState().checkOutcome, false)).toBe("");
  });
});
