import { nextFrame } from "../frame";

/**
 * Batches thinking deltas so the tiles get new text at most once per animation frame:
 * appends accumulate per unit key, and one flush hands every changed key's whole text over.
 */
export class ThinkingDeltaBuffer {
  private readonly texts = new Map<string, string>();
  private readonly changed = new Set<string>();
  private scheduled: { cancel: () => void } | null = null;

  constructor(private readonly onFlush: (texts: Map<string, string>) => void) {}

  append(key: string, text: string): void {
    if (!key || !text) return;
    this.texts.set(key, (this.texts.get(key) ?? "") + text);
    this.changed.add(key);
    this.scheduled ??= nextFrame(() => this.flush());
  }

  flush(): void {
    this.scheduled?.cancel();
    this.scheduled = null;
    if (this.changed.size === 0) return;
    const handed = new Map<string, string>();
    for (const key of this.changed) handed.set(key, this.texts.get(key) ?? "");
    this.changed.clear();
    this.onFlush(handed);
  }

  reset(): void {
    this.scheduled?.cancel();
    this.scheduled = null;
    this.texts.clear();
    this.changed.clear();
  }

  snapshot(key: string): string {
    return this.texts.get(key) ?? "";
  }
}
