import { describe, expect, it } from "vitest";
import type { ShellBridge } from "./bridge";
import { Channel, OrderedDelivery } from "./channel";

/** The callback half of the shell's bridge, driven by the test as the shell would. */
function callbackBridge() {
  const callbacks = new Map<number, (data: unknown) => void>();
  let nextId = 1;
  const bridge: ShellBridge = {
    invoke: () => Promise.reject("not used"),
    transformCallback(callback) {
      const id = nextId++;
      callbacks.set(id, callback);
      return id;
    },
    unregisterCallback(id) {
      callbacks.delete(id);
    },
  };
  const send = (id: number, frame: unknown) => callbacks.get(id)?.(frame);
  return { bridge, callbacks, send };
}

describe("OrderedDelivery", () => {
  it("holds index 1 until index 0 arrives", () => {
    const delivery = new OrderedDelivery<string>();
    expect(delivery.push(1, "second")).toEqual([]);
    expect(delivery.push(0, "first")).toEqual(["first", "second"]);
  });

  it("closes after an early end only once the last message is delivered", () => {
    const delivery = new OrderedDelivery<string>();
    expect(delivery.push(0, "a")).toEqual(["a"]);
    expect(delivery.end(2)).toEqual([]);
    expect(delivery.closed).toBe(false);
    expect(delivery.push(1, "b")).toEqual(["b"]);
    expect(delivery.closed).toBe(true);
    expect(delivery.push(2, "late")).toEqual([]);
  });

  it("ignores repeats, messages past the end and a second end", () => {
    const delivery = new OrderedDelivery<string>();
    delivery.push(0, "a");
    expect(delivery.push(0, "again")).toEqual([]);
    expect(delivery.end(1)).toEqual([]);
    expect(delivery.closed).toBe(true);
    const other = new OrderedDelivery<string>();
    other.end(1);
    expect(other.push(3, "beyond")).toEqual([]);
    expect(other.end(5)).toEqual([]);
    expect(other.push(0, "x")).toEqual(["x"]);
    expect(other.closed).toBe(true);
  });

  it("keeps index order for any arrival order", () => {
    let seed = 7;
    const random = () => (seed = (seed * 16807) % 2147483647) / 2147483647;
    for (let round = 0; round < 200; round += 1) {
      const count = 1 + Math.floor(random() * 12);
      const arrivals = [...Array(count).keys()].map((i) => ({ i, at: random() }));
      arrivals.sort((a, b) => a.at - b.at);
      const endAt = random() * 1.2;
      const delivery = new OrderedDelivery<number>();
      const seen: number[] = [];
      let ended = false;
      for (const { i, at } of arrivals) {
        if (!ended && at > endAt) {
          seen.push(...delivery.end(count));
          ended = true;
        }
        seen.push(...delivery.push(i, i));
      }
      if (!ended) seen.push(...delivery.end(count));
      expect(seen).toEqual([...Array(count).keys()]);
      expect(delivery.closed).toBe(true);
    }
  });
});

describe("Channel", () => {
  it("travels as the channel text with its callback id", () => {
    const { bridge } = callbackBridge();
    const channel = new Channel(() => {}, bridge);
    expect(JSON.stringify({ onEvent: channel })).toBe(`{"onEvent":"__CHANNEL__:${channel.id}"}`);
  });

  it("hands messages to the listener in index order and unregisters after the end", () => {
    const { bridge, callbacks, send } = callbackBridge();
    const seen: string[] = [];
    const channel = new Channel<string>((message) => seen.push(message), bridge);
    send(channel.id, { index: 1, message: "b" });
    send(channel.id, { index: 2, end: true });
    expect(seen).toEqual([]);
    expect(callbacks.has(channel.id)).toBe(true);
    send(channel.id, { index: 0, message: "a" });
    expect(seen).toEqual(["a", "b"]);
    expect(callbacks.has(channel.id)).toBe(false);
  });

  it("drops frames that are not frames", () => {
    const { bridge, send } = callbackBridge();
    const seen: unknown[] = [];
    const channel = new Channel((message) => seen.push(message), bridge);
    for (const junk of [
      null,
      3,
      "x",
      {},
      { index: -1, message: 1 },
      { index: 0.5, message: 1 },
      { index: 0 },
    ]) {
      send(channel.id, junk);
    }
    send(channel.id, { index: 0, message: null });
    expect(seen).toEqual([null]);
  });

  it("cannot exist outside the shell", () => {
    expect(() => new Channel()).toThrow("channels exist only inside the desktop shell");
  });
});
