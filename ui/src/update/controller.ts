import { getAppVersion, getBundleVersion, getInstallInfo } from "../shell/commands";
import type { DownloadEvent } from "../shell/updater";
import { UPDATE_RECHECK_MS } from "./checkHeaders";
import {
  clearPendingUpdate,
  readPendingUpdate,
  updateMismatchMessage,
  writePendingUpdate,
} from "./marker";
import { resolveUpdateStatus, type AvailableUpdate } from "./status";
import { compareVersions } from "./version";

export interface UpdateState {
  /** A release is offered, or an install finished and waits for a restart. */
  offered: boolean;
  version: string | null;
  currentVersion: string | null;
  checking: boolean;
  downloading: boolean;
  progress: number;
  readyToRestart: boolean;
  error: string | null;
  lastCheck: Date | null;
  dismissed: boolean;
  blockedTarget: string | null;
  /** What the last check that ended without an error found, for the line beside its button. */
  checkOutcome: CheckOutcome | null;
}

export type CheckOutcome =
  | { kind: "current"; version: string | null }
  | { kind: "available"; version: string }
  | { kind: "off"; reason: string };

/** The outcome of a check in one line: "Up to date (v0.1.86)", the offer, or why updates are off. */
export function checkOutcomeLine(outcome: CheckOutcome | null, checking: boolean): string {
  if (checking) return "Checking for updates...";
  if (!outcome) return "";
  switch (outcome.kind) {
    case "current":
      return outcome.version ? `Up to date (v${outcome.version})` : "Up to date";
    case "available":
      return `Version ${outcome.version} is available`;
    case "off":
      return outcome.reason;
  }
}

export const initialUpdateState: UpdateState = {
  offered: false,
  version: null,
  currentVersion: null,
  checking: false,
  downloading: false,
  progress: 0,
  readyToRestart: false,
  error: null,
  lastCheck: null,
  dismissed: false,
  blockedTarget: null,
  checkOutcome: null,
};

/** True while the banner should show: an offer or an error the user has not dismissed. */
export function isUpdateAvailable(state: UpdateState): boolean {
  return (state.offered || state.error !== null) && !state.dismissed;
}

const RELAUNCH_TEXT =
  "The old app relaunched, so the updater will not silently repeat the same install.";

function messageOf(failure: unknown, fallback: string): string {
  return failure instanceof Error ? failure.message : fallback;
}

/**
 * The update flow: verifies a pending install, checks for releases while
 * enabled (at once and every 30 minutes), downloads and installs on request.
 * In-flight guards make overlapping checks and installs harmless.
 */
export class UpdateController {
  #state: UpdateState = initialUpdateState;
  #listeners = new Set<() => void>();
  #available: AvailableUpdate | null = null;
  #checkInFlight = false;
  #installInFlight = false;
  #enabled = false;
  #timer: ReturnType<typeof setInterval> | undefined;
  #active = false;

  getState = (): UpdateState => this.#state;

  subscribe = (listener: () => void): (() => void) => {
    this.#listeners.add(listener);
    return () => this.#listeners.delete(listener);
  };

  #set(change: Partial<UpdateState>): void {
    this.#state = { ...this.#state, ...change };
    for (const listener of this.#listeners) listener();
  }

  /** Asks the shell for the running version once; the answer is dropped after `stop`. */
  start(): void {
    this.#active = true;
    getAppVersion().then(
      (version) => {
        if (this.#active && version) this.#set({ currentVersion: version });
      },
      (failure: unknown) => {
        if (this.#active) console.warn("[update] failed to resolve current app version:", failure);
      },
    );
  }

  stop(): void {
    this.#active = false;
    this.setEnabled(false);
  }

  setEnabled(enabled: boolean): void {
    if (enabled === this.#enabled) return;
    this.#enabled = enabled;
    clearInterval(this.#timer);
    this.#timer = undefined;
    if (!enabled) return;
    void this.verifyPendingUpdate().finally(() => this.checkForUpdate());
    this.#timer = setInterval(() => void this.checkForUpdate(), UPDATE_RECHECK_MS);
  }

  async verifyPendingUpdate(): Promise<void> {
    const marker = readPendingUpdate();
    if (!marker) return;
    const target = marker.targetVersion;
    const failed = (error: string) => {
      this.#available = null;
      this.#set({
        blockedTarget: target,
        error,
        offered: false,
        readyToRestart: false,
        dismissed: false,
      });
    };
    try {
      const info = await getInstallInfo();
      this.#set({ currentVersion: info.runningVersion });
      const installed =
        compareVersions(info.runningVersion, target) >= 0 &&
        info.installableBundle &&
        compareVersions(info.bundleVersion, target) >= 0;
      if (installed) {
        clearPendingUpdate();
        this.#set({ blockedTarget: null, error: null });
        return;
      }
      console.error("[update] post-restart verification failed:", marker, info);
      failed(updateMismatchMessage(target, info.runningVersion, RELAUNCH_TEXT));
    } catch (failure) {
      console.error("[update] post-restart verification failed:", failure);
      failed(updateMismatchMessage(target, null));
    }
  }

  checkForUpdate = async (): Promise<void> => {
    if (this.#checkInFlight) return;
    this.#checkInFlight = true;
    this.#set({ checking: true, checkOutcome: null });
    try {
      const result = await resolveUpdateStatus();
      if (result.status === "available") {
        const { update } = result;
        const blocked = this.#state.blockedTarget;
        if (blocked && compareVersions(update.version, blocked) <= 0) {
          console.warn(
            "[update] suppressing repeated failed update prompt:",
            update.version,
            blocked,
          );
          this.#available = null;
          this.#set({
            offered: false,
            checkOutcome: { kind: "current", version: update.currentVersion },
          });
        } else {
          this.#available = update;
          this.#set({
            version: update.version,
            currentVersion: update.currentVersion,
            offered: true,
            readyToRestart: false,
            error: null,
            dismissed: false,
            checkOutcome: { kind: "available", version: update.version },
          });
        }
      } else if (result.status === "current") {
        this.#available = null;
        this.#set({
          version: null,
          currentVersion: result.currentVersion,
          offered: false,
          readyToRestart: false,
          error: this.#state.blockedTarget ? this.#state.error : null,
          checkOutcome: result.offReason
            ? { kind: "off", reason: result.offReason }
            : { kind: "current", version: result.currentVersion },
        });
      } else {
        this.#set({ checkOutcome: { kind: "off", reason: result.offReason } });
      }
    } catch (failure) {
      console.error("[update] check failed:", failure);
      this.#set({ error: messageOf(failure, "Update check failed"), dismissed: false });
    } finally {
      this.#checkInFlight = false;
      this.#set({ checking: false, lastCheck: new Date() });
    }
  };

  downloadAndInstall = async (): Promise<void> => {
    const update = this.#available;
    if (!update || this.#installInFlight) return;
    this.#installInFlight = true;
    this.#set({ downloading: true, progress: 0, error: null });
    try {
      const info = await getInstallInfo();
      if (!info.installableBundle || !info.bundlePath) {
        throw new Error(info.detail ?? "Updater is not running from an installable app bundle.");
      }
      writePendingUpdate({
        targetVersion: update.version,
        fromVersion: update.currentVersion,
        bundlePath: info.bundlePath,
        installedAt: new Date().toISOString(),
      });
      let total = 0;
      let received = 0;
      await update.downloadAndInstall((event: DownloadEvent) => {
        if (event.event === "Started") {
          if (event.data.contentLength) total = event.data.contentLength;
        } else if (event.event === "Progress") {
          if (!event.data.chunkLength) return;
          received += event.data.chunkLength;
          if (total > 0) {
            this.#set({ progress: Math.min(100, Math.round((received / total) * 100)) });
          }
        } else {
          this.#set({ progress: 100 });
        }
      });
      // Reached only when the install returns instead of ending the program.
      const found = await getBundleVersion(info.bundlePath);
      if (compareVersions(found, update.version) < 0) {
        console.error(
          "[update] bundle verification failed:",
          info.bundlePath,
          found,
          update.version,
        );
        const reported = found ? `v${found}` : "no readable version";
        this.#set({
          blockedTarget: update.version,
          error: `Update install failed. The app bundle still reports ${reported}; expected v${update.version}.`,
          offered: false,
          readyToRestart: false,
        });
        return;
      }
      this.#set({ readyToRestart: true, offered: true });
    } catch (failure) {
      console.error("[update] install failed:", failure);
      this.#set({
        error: messageOf(failure, "Update install failed"),
        readyToRestart: false,
        dismissed: false,
      });
    } finally {
      this.#installInFlight = false;
      this.#set({ downloading: false });
    }
  };

  dismiss = (): void => {
    this.#set({ dismissed: true });
  };
}
