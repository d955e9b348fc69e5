// Whether the login screen should say that the session will not be remembered:
// the keyring could not be used in this run, and the user has not yet left a
// login screen that said so. It is said once a run, in one quiet line.

export const KEYRING_NOTICE_TEXT = "This session will not be remembered on this computer.";

let missing = false;
let said = false;
const listeners = new Set<() => void>();

const notify = () => listeners.forEach((listener) => listener());

export function noteKeyringMissing(): void {
  if (missing) return;
  missing = true;
  notify();
}

/** The user leaves the login screen: a notice it showed has been said. */
export function leaveKeyringNotice(): void {
  if (!missing || said) return;
  said = true;
  notify();
}

export const keyringNoticeShown = (): boolean => missing && !said;

export function subscribeKeyringNotice(listener: () => void): () => void {
  listeners.add(listener);
  return () => listeners.delete(listener);
}

/** Tests start each case in a fresh run. */
export function resetKeyringNotice(): void {
  missing = false;
  said = false;
  notify();
}
