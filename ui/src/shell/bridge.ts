/**
 * The desktop shell's bridge as the page sees it. The shell injects it into its
 * own documents before any page script runs; in an ordinary browser it is absent.
 */

export interface ShellBridge {
  /** Settles with the command's JSON result; rejects with the shell's error text. */
  invoke(
    command: string,
    args?: Record<string, unknown>,
    options?: InvokeOptions,
  ): Promise<unknown>;
  /** Registers a callback the shell can call by its numeric id. */
  transformCallback(callback: (data: unknown) => void, once?: boolean): number;
  unregisterCallback(id: number): void;
}

export interface InvokeOptions {
  headers?: Array<[string, string]>;
}

declare global {
  interface Window {
    __SAGEWELL_SHELL__?: ShellBridge;
  }
}

/** Names of the shell commands the interface uses. */
export const SHELL_COMMANDS = {
  installInfo: "app_install_info",
  bundleVersion: "app_bundle_version",
  appVersion: "app:version",
  releaseResource: "resources:close",
  restart: "process:restart",
  saveReportPdf: "report_save_pdf",
  readToken: "session_token_read",
  storeToken: "session_token_store",
  removeToken: "session_token_remove",
} as const;

export function shellBridge(): ShellBridge | undefined {
  return typeof window === "undefined" ? undefined : window.__SAGEWELL_SHELL__;
}

/** True inside the desktop shell: a window exists and the bridge was injected into it. */
export function isDesktopShell(): boolean {
  return shellBridge() !== undefined;
}

export const NOT_IN_SHELL = "the interface is not running inside the desktop shell";

export function invoke<T>(
  command: string,
  args: Record<string, unknown> = {},
  options?: InvokeOptions,
): Promise<T> {
  const bridge = shellBridge();
  if (!bridge) return Promise.reject(NOT_IN_SHELL);
  return bridge.invoke(command, args, options) as Promise<T>;
}
