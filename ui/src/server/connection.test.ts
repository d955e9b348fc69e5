import { afterAll, afterEach, beforeAll, beforeEach, describe, expect, it, vi } from "vitest";
import { getErrorEntries } from "../errors/errorLog";
import { reply, startTestServer, unusedPortUrl, type TestServer } from "../testing/httpServer";
import { tokenExpiringIn } from "../testing/tokens";
import { advanceClockWithIo, settleIo } from "../testing/waitFor";
import { getApiBaseUrl, setApiBaseUrl } from "./apiClient";
import { clearAuthToken, setAuthToken } from "./token";
import {
  checkServerHealth,
  createConnectionMonitor,
  nextCheckDelayMs,
  stateAfterCheck,
  type ConnectionState,
} from "./connection";

let server: TestServer;
let healthy = true;
const healthHandler: Parameters<TestServer["handle"]>[0] = (_request, response) =>
  healthy ? reply(response, 200, { status: "ok", version: "1.2" }) : reply(response, 503, "down");

beforeAll(async () => {
  server = await startTestServer(healthHandler);
});
afterAll(() => server.close());

beforeEach(() => {
  localStorage.clear();
  healthy = true;
  server.handle(healthHandler);
  server.requests.length = 0;
  setApiBaseUrl(server.url);
});
afterEach(() => {
  clearAuthToken();
  vi.useRealTimers();
});

describe("checkServerHealth", () => {
  it("reports the answer's fields for the current address, sending no headers of ours", async () => {
    setAuthToken(tokenExpiringIn(3600));
    await expect(checkServerHealth()).resolves.toEqual({
      status: "ok",
      version: "1.2",
      connected: true,
      url: server.url,
    });
    const [sent] = server.requests;
    expect(sent.url).toBe("/health");
    expect(sent.headers.authorization).toBeUndefined();
    expect(sent.headers["content-type"]).toBeUndefined();
    expect(localStorage.getItem("sagewell_api_url")).toBeNull();
  });

  it.each([
    [
      "a 200 that is not JSON",
      (response: Parameters<typeof reply>[0]) => reply(response, 200, "OK"),
    ],
    ["a 503", (response: Parameters<typeof reply>[0]) => reply(response, 503, { status: "down" })],
    ["a dropped connection", (response: Parameters<typeof reply>[0]) => response.destroy()],
  ])("counts %s as unreachable and changes nothing", async (_name, answer) => {
    server.handle((_request, response) => answer(response));
    const candidate = `${server.url}/other`;
    await expect(
      checkServerHealth({ candidateUrl: candidate, persistSuccess: true }),
    ).resolves.toEqual({ status: "disconnected", version: "unknown", connected: false });
    expect(getApiBaseUrl()).toBe(server.url);
    expect(localStorage.getItem("sagewell_api_url")).toBeNull();
  });

  it("counts an address where nothing listens as unreachable", async () => {
    const nowhere = await unusedPortUrl();
    await expect(checkServerHealth({ candidateUrl: nowhere })).resolves.toMatchObject({
      connected: false,
    });
  });

  it("stores and activates a persisted candidate without its trailing slash", async () => {
    const result = await checkServerHealth({
      candidateUrl: ` ${server.url}/ `,
      persistSuccess: true,
    });
    expect(result).toMatchObject({ connected: true, url: server.url });
    expect(localStorage.getItem("sagewell_api_url")).toBe(server.url);
    expect(getApiBaseUrl()).toBe(server.url);
  });

  it.each([
    [{}, false, false],
    [{ activateSuccess: true }, true, false],
    [{ persistSuccess: true, activateSuccess: false }, false, true],
  ])("options %j: activates %s, stores %s", async (options, activates, stores) => {
    setApiBaseUrl("http://127.0.0.1:9");
    await checkServerHealth({ candidateUrl: server.url, ...options });
    expect(getApiBaseUrl() === server.url).toBe(activates);
    expect(localStorage.getItem("sagewell_api_url") !== null).toBe(stores);
  });

  it("fails without activating when the address cannot be stored", async () => {
    vi.spyOn(Storage.prototype, "setItem").mockImplementation(() => {
      throw new DOMException("denied", "SecurityError");
    });
    setApiBaseUrl("http://127.0.0.1:9");
    await expect(
      checkServerHealth({ candidateUrl: server.url, persistSuccess: true }),
    ).resolves.toMatchObject({ connected: false });
    expect(getApiBaseUrl()).toBe("http://127.0.0.1:9");
  });

  it("gives up after five seconds", async () => {
    vi.useFakeTimers({ toFake: ["setTimeout", "clearTimeout"] });
    server.handle(() => undefined); // never answers
    let result: unknown;
    void checkServerHealth().then((value) => (result = value));
    await advanceClockWithIo(4950);
    expect(result).toBeUndefined();
    await advanceClockWithIo(50);
    expect(result).toMatchObject({ connected: false });
    expect(getErrorEntries()).toEqual([]);
  });
});

describe("monitor schedule", () => {
  it.each([
    [true, 0, 30000],
    [false, 1, 3000],
    [false, 2, 4000],
    [false, 3, 5000],
    [false, 10, 5000],
  ])("connected %s with %i failures: next check after %i ms", (connected, failures, delay) => {
    expect(nextCheckDelayMs(connected, failures)).toBe(delay);
  });

  it.each<[boolean, number, ConnectionState]>([
    [true, 0, "connected"],
    [true, 4, "connected"],
    [false, 0, "connecting"],
    [false, 1, "disconnected"],
    [false, 7, "disconnected"],
  ])("connected %s after %i failures shows %s", (connected, failures, state) => {
    expect(stateAfterCheck(connected, failures)).toBe(state);
  });
});

describe("connection monitor over HTTP", () => {
  let states: ConnectionState[];
  const healthChecks = () => server.requests.length;

  beforeEach(() => {
    states = [];
    vi.useFakeTimers({ toFake: ["setTimeout", "clearTimeout"] });
  });

  const newMonitor = () => createConnectionMonitor({ onState: (state) => states.push(state) });

  it("follows the server going away and coming back", async () => {
    healthy = false;
    const monitor = newMonitor();
    monitor.start();
    await advanceClockWithIo(0);
    expect(states).toEqual(["connecting"]);
    expect(monitor.failureCount).toBe(1);

    await advanceClockWithIo(2950);
    expect(healthChecks()).toBe(1);
    await advanceClockWithIo(50);
    expect(states).toEqual(["connecting", "disconnected"]);

    await advanceClockWithIo(4000);
    expect(healthChecks()).toBe(3);
    await advanceClockWithIo(5000);
    expect(healthChecks()).toBe(4);

    healthy = true;
    await advanceClockWithIo(5000);
    expect(states.at(-1)).toBe("connected");
    expect(monitor.failureCount).toBe(0);
    expect(healthChecks()).toBe(5);

    await advanceClockWithIo(29950);
    expect(healthChecks()).toBe(5);
    await advanceClockWithIo(50);
    expect(healthChecks()).toBe(6);
    monitor.stop();
  });

  it("counts the delay from the end of a slow check", async () => {
    server.handle(() => undefined); // every probe runs into its five-second limit
    const monitor = newMonitor();
    monitor.start();
    await advanceClockWithIo(5000);
    expect(states).toEqual(["connecting"]);
    await advanceClockWithIo(2950);
    expect(healthChecks()).toBe(1);
    await advanceClockWithIo(50);
    expect(healthChecks()).toBe(2);
    monitor.stop();
  });

  it("restart cancels the pending check, zeroes the count and checks at once", async () => {
    healthy = false;
    const monitor = newMonitor();
    monitor.start();
    await advanceClockWithIo(3000);
    expect(monitor.failureCount).toBe(2);
    healthy = true;
    monitor.restart();
    expect(monitor.failureCount).toBe(0);
    expect(states.at(-1)).toBe("connecting");
    await advanceClockWithIo(0);
    expect(states.at(-1)).toBe("connected");
    expect(healthChecks()).toBe(3);
    // The cancelled 4-second retry does not run: the next check is 30 s later.
    await advanceClockWithIo(29950);
    expect(healthChecks()).toBe(3);
    monitor.stop();
  });

  it("stop ends the checks, also one that is under way", async () => {
    let answer: (() => void) | undefined;
    server.handle((_request, response) => {
      answer = () => reply(response, 200, {});
    });
    const monitor = newMonitor();
    monitor.start();
    await settleIo();
    monitor.stop();
    answer?.();
    await advanceClockWithIo(60000, 1000);
    expect(states).toEqual([]);
    expect(healthChecks()).toBe(1);
  });
});
