/** The pending-update marker: written before an install, checked by the next copy. */

export const PENDING_UPDATE_KEY = "sagewell.client.pendingUpdate.v1";

export interface PendingUpdate {
  targetVersion: string;
  fromVersion: string | null;
  bundlePath: string | null;
  installedAt: string;
}

function storage(): Storage | null {
  return typeof window === "undefined" ? null : window.localStorage;
}

export function readPendingUpdate(): PendingUpdate | null {
  try {
    const store = storage();
    if (!store) return null;
    const text = store.getItem(PENDING_UPDATE_KEY);
    if (!text) return null;
    const value = JSON.parse(text) as Record<string, unknown> | null;
    if (!value || typeof value.targetVersion !== "string") return null;
    return {
      targetVersion: value.targetVersion,
      fromVersion: typeof value.fromVersion === "string" ? value.fromVersion : null,
      bundlePath: typeof value.bundlePath === "string" ? value.bundlePath : null,
      installedAt: typeof value.installedAt === "string" ? value.installedAt : "",
    };
  } catch (error) {
    console.warn("[update] failed to read pending update marker:", error);
    return null;
  }
}

export function writePendingUpdate(marker: PendingUpdate): void {
  try {
    storage()?.setItem(PENDING_UPDATE_KEY, JSON.stringify(marker));
  } catch (error) {
    console.warn("[update] failed to write pending update marker:", error);
  }
}

export function clearPendingUpdate(): void {
  try {
    storage()?.removeItem(PENDING_UPDATE_KEY);
  } catch (error) {
    console.warn("[update] failed to clear pending update marker:", error);
  }
}

export function updateMismatchMessage(
  targetVersion: string,
  runningVersion: string | null,
  extra?: string,
): string {
  const running = runningVersion ? `v${runningVersion}` : "an unknown version";
  const text = `Update did not finish. Running ${running}; expected v${targetVersion}.`;
  return extra ? `${text} ${extra}` : text;
}
