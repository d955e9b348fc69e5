import { invoke, isDesktopShell, NOT_IN_SHELL, SHELL_COMMANDS } from "./bridge";

/** What the shell reports about the running program and its installed copy. */
export interface InstallInfo {
  runningVersion: string | null;
  executablePath: string | null;
  bundlePath: string | null;
  bundleVersion: string | null;
  installableBundle: boolean;
  bundleVersionMatchesRunning: boolean;
  detail: string | null;
}

/** The record outside the shell, where nothing is installed to update. */
export function fallbackInstallInfo(): InstallInfo {
  return {
    runningVersion: null,
    executablePath: null,
    bundlePath: null,
    bundleVersion: null,
    installableBundle: false,
    bundleVersionMatchesRunning: false,
    detail: `Updates are unavailable: ${NOT_IN_SHELL}.`,
  };
}

export async function getInstallInfo(): Promise<InstallInfo> {
  if (!isDesktopShell()) return fallbackInstallInfo();
  return invoke<InstallInfo>(SHELL_COMMANDS.installInfo);
}

export async function getBundleVersion(bundlePath: string): Promise<string | null> {
  if (!isDesktopShell()) return null;
  return invoke<string | null>(SHELL_COMMANDS.bundleVersion, { bundlePath });
}

export async function getAppVersion(): Promise<string | null> {
  if (!isDesktopShell()) return null;
  return invoke<string>(SHELL_COMMANDS.appVersion);
}

/** The shell starts a new copy and ends this one, so this rarely settles. */
export async function restartApp(): Promise<void> {
  if (!isDesktopShell()) return;
  await invoke<null>(SHELL_COMMANDS.restart);
}

/** Drops an object the shell kept for the interface (an update, downloaded bytes). */
export async function releaseResource(rid: number): Promise<void> {
  if (!isDesktopShell()) return;
  await invoke<null>(SHELL_COMMANDS.releaseResource, { rid });
}
