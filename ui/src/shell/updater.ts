import { invoke, isDesktopShell } from "./bridge";
import { Channel } from "./channel";
import { releaseResource } from "./commands";

/** Names of the self-update component's commands. */
export const UPDATER_COMMANDS = {
  check: "updater:check",
  download: "updater:download",
  install: "updater:install",
  downloadAndInstall: "updater:download_and_install",
} as const;

/** One message of a download's progress channel. */
export type DownloadEvent =
  | { event: "Started"; data: { contentLength: number | null } }
  | { event: "Progress"; data: { chunkLength: number } }
  | { event: "Finished" };

export interface UpdateRequestOptions {
  headers?: HeadersInit;
  /** Milliseconds. */
  timeout?: number;
}

/** What a successful check returns: the update the shell now holds under `rid`. */
export interface UpdateMetadata {
  rid: number;
  currentVersion: string;
  version: string;
  date: string | null;
  body: string | null;
  rawJson: Record<string, unknown>;
}

/** Headers travel as name/value pairs; the browser's header list puts names in lower case. */
function requestArguments(options: UpdateRequestOptions = {}): Record<string, unknown> {
  const { headers, ...rest } = options;
  if (headers === undefined) return { ...rest };
  return { ...rest, headers: Array.from(new Headers(headers).entries()) };
}

/** A newer release found by a check, held in the shell until closed. */
export class Update implements UpdateMetadata {
  readonly available = true;
  readonly rid: number;
  readonly currentVersion: string;
  readonly version: string;
  readonly date: string | null;
  readonly body: string | null;
  readonly rawJson: Record<string, unknown>;
  #bytesRid: number | undefined;

  constructor(metadata: UpdateMetadata) {
    this.rid = metadata.rid;
    this.currentVersion = metadata.currentVersion;
    this.version = metadata.version;
    this.date = metadata.date;
    this.body = metadata.body;
    this.rawJson = metadata.rawJson;
  }

  /** Downloads, verifies and starts the installer; the program then ends for it. */
  async downloadAndInstall(
    onEvent?: (event: DownloadEvent) => void,
    options?: UpdateRequestOptions,
  ): Promise<void> {
    const channel = new Channel<DownloadEvent>(onEvent);
    await invoke(UPDATER_COMMANDS.downloadAndInstall, {
      onEvent: channel,
      rid: this.rid,
      ...requestArguments(options),
    });
  }

  async download(
    onEvent?: (event: DownloadEvent) => void,
    options?: UpdateRequestOptions,
  ): Promise<void> {
    const channel = new Channel<DownloadEvent>(onEvent);
    this.#bytesRid = await invoke<number>(UPDATER_COMMANDS.download, {
      onEvent: channel,
      rid: this.rid,
      ...requestArguments(options),
    });
  }

  async install(): Promise<void> {
    if (this.#bytesRid === undefined) throw new Error("Download the update before installing it.");
    await invoke(UPDATER_COMMANDS.install, { updateRid: this.rid, bytesRid: this.#bytesRid });
    this.#bytesRid = undefined;
  }

  async close(): Promise<void> {
    if (this.#bytesRid !== undefined) await releaseResource(this.#bytesRid);
    this.#bytesRid = undefined;
    await releaseResource(this.rid);
  }
}

/** Asks the shell for a newer release; null when there is none or outside the shell. */
export async function checkForUpdates(options?: UpdateRequestOptions): Promise<Update | null> {
  if (!isDesktopShell()) return null;
  const metadata = await invoke<UpdateMetadata | null>(
    UPDATER_COMMANDS.check,
    requestArguments(options),
  );
  return metadata ? new Update(metadata) : null;
}
