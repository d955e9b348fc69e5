import { isDesktopShell } from "../shell/bridge";
import { getInstallInfo } from "../shell/commands";
import { checkForUpdates, type DownloadEvent } from "../shell/updater";
import { UPDATE_TIMEOUT_MS, updateCheckHeaders } from "./checkHeaders";
import { compareVersions } from "./version";

export interface AvailableUpdate {
  version: string;
  currentVersion: string | null;
  /** Starts the download and install with fresh headers and the usual time-out. */
  downloadAndInstall: (onEvent: (event: DownloadEvent) => void) => Promise<void>;
}

export type UpdateStatus =
  | { status: "noop"; offReason: string }
  /** `offReason`: why this installation takes no updates, when it takes none. */
  | { status: "current"; currentVersion: string | null; offReason?: string }
  | { status: "available"; update: AvailableUpdate };

export const UPDATES_OFF_IN_BROWSER = "Updates are off: this copy runs in a browser.";
export const UPDATES_OFF_NOT_INSTALLABLE = "Updates are off for this installation.";

/** Whether a newer release is on offer for this installation. */
export async function resolveUpdateStatus(): Promise<UpdateStatus> {
  if (!isDesktopShell()) return { status: "noop", offReason: UPDATES_OFF_IN_BROWSER };
  const info = await getInstallInfo();
  if (!info.installableBundle) {
    console.warn("[update] native updater disabled:", info.detail);
    return {
      status: "current",
      currentVersion: info.runningVersion,
      offReason: info.detail || UPDATES_OFF_NOT_INSTALLABLE,
    };
  }
  if (
    info.bundleVersion &&
    info.runningVersion &&
    compareVersions(info.bundleVersion, info.runningVersion) !== 0
  ) {
    console.warn("[update] app bundle version does not match running version:", info);
  }
  const update = await checkForUpdates({
    headers: updateCheckHeaders(),
    timeout: UPDATE_TIMEOUT_MS,
  });
  if (!update) return { status: "current", currentVersion: info.runningVersion };
  const currentVersion = info.runningVersion ?? update.currentVersion ?? null;
  if (compareVersions(update.version, currentVersion) <= 0) {
    console.warn(
      "[update] ignoring stale manifest result:",
      currentVersion,
      update.version,
      update.rawJson,
    );
    return { status: "current", currentVersion };
  }
  return {
    status: "available",
    update: {
      version: update.version,
      currentVersion,
      downloadAndInstall: (onEvent) =>
        update.downloadAndInstall(onEvent, {
          headers: updateCheckHeaders(),
          timeout: UPDATE_TIMEOUT_MS,
        }),
    },
  };
}
