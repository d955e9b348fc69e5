// Persistent key-value storage of the web view. Storage that cannot be read or
// written (private modes, quotas, disabled storage) behaves as empty.

export function readStored(key: string): string | undefined {
  try {
    return globalThis.localStorage?.getItem(key) ?? undefined;
  } catch {
    return undefined;
  }
}

/** Writes the value; throws when the storage refuses, so callers that must know can tell. */
export function writeStored(key: string, value: string): void {
  globalThis.localStorage.setItem(key, value);
}

export function removeStored(key: string): void {
  try {
    globalThis.localStorage?.removeItem(key);
  } catch {
    // Nothing stored that could be read back, which is what removal wants.
  }
}
