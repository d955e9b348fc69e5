import { afterEach, describe, expect, it } from "vitest";
import type { ShellBridge } from "./bridge";
import { checkForUpdates, type DownloadEvent } from "./updater";

type Call = { command: string; args: Record<string, unknown> | undefined };

/** A bridge that answers the updater commands and plays a download's channel frames. */
function installBridge(frames: unknown[]): Call[] {
  const calls: Call[] = [];
  const callbacks = new Map<number, (data: unknown) => void>();
  const bridge: ShellBridge = {
    invoke(command, args) {
      calls.push({ command, args: JSON.parse(JSON.stringify(args)) as Record<string, unknown> });
      if (command === "updater:check") {
        return Promise.resolve({
          rid: 4,
          currentVersion: "0.1.86",
          version: "0.2.0",
          date: null,
          body: "Notes",
          rawJson: { version: "0.2.0" },
        });
      }
      if (command === "updater:download_and_install") {
        const id = Number((JSON.parse(JSON.stringify(args?.onEvent)) as string).split(":")[1]);
        for (const frame of frames) callbacks.get(id)?.(frame);
        return Promise.resolve(null);
      }
      return Promise.reject("unexpected");
    },
    transformCallback(callback) {
      callbacks.set(callbacks.size + 1, callback);
      return callbacks.size;
    },
    unregisterCallback: (id) => callbacks.delete(id),
  };
  window.__SAGEWELL_SHELL__ = bridge;
  return calls;
}

afterEach(() => {
  delete window.__SAGEWELL_SHELL__;
});

describe("updater wrappers", () => {
  it("is off outside the shell", async () => {
    await expect(checkForUpdates()).resolves.toBeNull();
  });

  it("sends headers as lower-case pairs and hands download events over in order", async () => {
    const frames = [
      { index: 1, message: { event: "Progress", data: { chunkLength: 10 } } },
      { index: 0, message: { event: "Started", data: { contentLength: 10 } } },
      { index: 2, message: { event: "Finished" } },
      { index: 3, end: true },
    ];
    const calls = installBridge(frames);
    const update = await checkForUpdates({
      headers: { "Cache-Control": "no-cache" },
      timeout: 15000,
    });
    expect(update).toMatchObject({ available: true, rid: 4, version: "0.2.0", body: "Notes" });
    expect(calls[0]).toEqual({
      command: "updater:check",
      args: { timeout: 15000, headers: [["cache-control", "no-cache"]] },
    });
    const seen: DownloadEvent[] = [];
    await update?.downloadAndInstall((event) => seen.push(event), {
      headers: { Pragma: "no-cache" },
      timeout: 15000,
    });
    expect(seen.map((event) => event.event)).toEqual(["Started", "Progress", "Finished"]);
    expect(calls[1].args).toMatchObject({
      rid: 4,
      timeout: 15000,
      headers: [["pragma", "no-cache"]],
    });
    expect(calls[1].args?.onEvent).toMatch(/^__CHANNEL__:\d+$/);
  });
});
