// The token's vault inside the desktop shell: the system keyring, one entry per
// server address, so the token never lies in the web view's storage on disk.
// Keyring calls run one after another: a removal never overtakes the store
// before it. Where the keyring cannot be used the token lives in memory for
// this run only, and the login screen says so.

import { forgetToken, keepToken, readKeptToken, type KeyringAnswer } from "../shell/sessionKeyring";
import { noteKeyringMissing } from "./keyringNotice";
import { readStored, removeStored } from "./storage";
import { isTokenExpired, TOKEN_STORAGE_KEY, type TokenVault } from "./token";

/** `currentServer` names the server a token being kept was issued by. */
export function keyringVault(currentServer: () => string): TokenVault {
  let queue: Promise<unknown> = Promise.resolve();
  // The server whose entry holds the token in use, when the keyring holds one.
  let kept: string | undefined;

  const inTurn = (call: () => Promise<KeyringAnswer>): Promise<KeyringAnswer> => {
    const answer = queue.then(call).then((result) => {
      if (!result.available) noteKeyringMissing();
      return result;
    });
    queue = answer;
    return answer;
  };
  const keep = (server: string, token: string) => {
    kept = server;
    void inTurn(() => keepToken(server, token));
  };

  return {
    read: () => undefined,
    write: (token) => keep(currentServer(), token),
    remove() {
      const server = kept;
      kept = undefined;
      if (server !== undefined) void inTurn(() => forgetToken(server));
    },
    // An earlier version kept the token in web storage: it moves to the keyring
    // (or stays in memory only) and leaves web storage at once.
    async restore() {
      const server = currentServer();
      const earlier = readStored(TOKEN_STORAGE_KEY);
      removeStored(TOKEN_STORAGE_KEY);
      if (earlier && !isTokenExpired(earlier)) {
        keep(server, earlier);
        return earlier;
      }
      const { token } = await inTurn(() => readKeptToken(server));
      if (token) kept ??= server;
      return token;
    },
  };
}
