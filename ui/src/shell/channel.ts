import { shellBridge, type ShellBridge } from "./bridge";

/** How a channel travels as a command argument. */
export const CHANNEL_PREFIX = "__CHANNEL__:";

type Frame = { index: number; message: unknown } | { index: number; end: true };

function asFrame(data: unknown): Frame | null {
  if (typeof data !== "object" || data === null) return null;
  const { index } = data as { index?: unknown };
  if (typeof index !== "number" || !Number.isInteger(index) || index < 0) return null;
  if ((data as { end?: unknown }).end === true) return { index, end: true };
  if (!("message" in data)) return null;
  return { index, message: (data as { message: unknown }).message };
}

/**
 * Puts messages that may arrive out of order back into index order. `push`
 * and `end` return the messages that may now be handed on; `closed` turns true
 * once every message before the end index went out.
 */
export class OrderedDelivery<T> {
  #next = 0;
  #waiting = new Map<number, T>();
  #endIndex: number | undefined;
  #closed = false;

  get closed(): boolean {
    return this.#closed;
  }

  push(index: number, message: T): T[] {
    if (this.#closed || index < this.#next || this.#waiting.has(index)) return [];
    if (this.#endIndex !== undefined && index >= this.#endIndex) return [];
    this.#waiting.set(index, message);
    return this.#drain();
  }

  end(index: number): T[] {
    if (this.#closed || this.#endIndex !== undefined) return [];
    this.#endIndex = index;
    return this.#drain();
  }

  #drain(): T[] {
    const ready: T[] = [];
    while (this.#waiting.has(this.#next)) {
      ready.push(this.#waiting.get(this.#next) as T);
      this.#waiting.delete(this.#next);
      this.#next += 1;
    }
    if (this.#endIndex !== undefined && this.#next >= this.#endIndex) {
      this.#closed = true;
      this.#waiting.clear();
    }
    return ready;
  }
}

/**
 * A stream of messages from a shell command, passed to it as an argument. The
 * listener sees messages strictly in index order; the channel unregisters its
 * callback once the end message and everything before it have arrived.
 */
export class Channel<T = unknown> {
  readonly id: number;
  onmessage: (message: T) => void;
  #delivery = new OrderedDelivery<T>();
  #bridge: ShellBridge;

  constructor(onmessage: (message: T) => void = () => {}, bridge = shellBridge()) {
    if (!bridge) throw new Error("channels exist only inside the desktop shell");
    this.#bridge = bridge;
    this.onmessage = onmessage;
    this.id = bridge.transformCallback((data) => this.#receive(data));
  }

  #receive(data: unknown): void {
    const frame = asFrame(data);
    if (!frame) return;
    const ready =
      "end" in frame
        ? this.#delivery.end(frame.index)
        : this.#delivery.push(frame.index, frame.message as T);
    for (const message of ready) this.onmessage(message);
    if (this.#delivery.closed) this.#bridge.unregisterCallback(this.id);
  }

  toJSON(): string {
    return `${CHANNEL_PREFIX}${this.id}`;
  }
}
