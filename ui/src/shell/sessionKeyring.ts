// The system keyring through the shell: one session token per server address.
import { isRecord } from "../kit/isRecord";
import { invoke, SHELL_COMMANDS } from "./bridge";

/** Whether the keyring could be used and, for a read, the token it keeps. */
export interface KeyringAnswer {
  readonly available: boolean;
  readonly token?: string;
}

/** A refused call or an answer of another shape counts as no keyring. */
export function keyringAnswer(value: unknown): KeyringAnswer {
  if (!isRecord(value) || value.available !== true) return { available: false };
  return typeof value.token === "string" && value.token
    ? { available: true, token: value.token }
    : { available: true };
}

const ask = (command: string, args: Record<string, unknown>): Promise<KeyringAnswer> =>
  invoke(command, args).then(keyringAnswer, () => ({ available: false }));

export const readKeptToken = (server: string) => ask(SHELL_COMMANDS.readToken, { server });

export const keepToken = (server: string, token: string) =>
  ask(SHELL_COMMANDS.storeToken, { server, token });

export const forgetToken = (server: string) => ask(SHELL_COMMANDS.removeToken, { server });
