// Scene under load: the interface receives a long run (about 50,000 events, mostly thinking
// deltas over 24 units) at 2,000 events per second from the reference server. Measured on
// Chromium's main thread: the longest task, and the share of the stream's time it was busy.
// The peer is the plain browser reading the same stream in a blank page (fetch, decode, split,
// JSON.parse, nothing drawn): the difference is what folding and rendering the scene cost.
import { test, type Browser, type Page } from "@playwright/test";
import { startReferenceServer, type ReferenceServer } from "../src/testing/referenceServer";
import { account, signIn } from "./support";

const EVENTS = 50_000;
const RATE = 2_000;
const API_URL_STORAGE_KEY = "sagewell_api_url";
const BRIEF =
  "Should we open a second bakery in the neighbouring town next spring? We have 180000 EUR saved and the lease is 2400 EUR a month.";

interface Measure {
  readonly wallMs: number;
  readonly busyMs: number;
  readonly longestTaskMs: number;
  readonly tasksOver50: number;
}

let server: ReferenceServer;

test.beforeAll(async () => {
  const { username, password } = account();
  server = await startReferenceServer({
    accounts: [{ username, password, role: "client", clientId: "acme-load" }],
    extraArgs: [
      "--pacing",
      "fast",
      "--long-run",
      String(EVENTS),
      "--event-rate",
      String(RATE),
    ],
  });
});

test.afterAll(async () => {
  await server?.stop();
});

interface TraceEvent {
  readonly ph: string;
  readonly name: string;
  readonly pid: number;
  readonly tid: number;
  readonly dur?: number;
  readonly args?: { readonly name?: string };
}

/** Longest top-level task (ms) and tasks over 50 ms on the busiest renderer main thread. */
function mainThreadTasks(trace: Buffer): { longest: number; over50: number } {
  const parsed = JSON.parse(trace.toString("utf8")) as
    | { traceEvents: TraceEvent[] }
    | TraceEvent[];
  const events = Array.isArray(parsed) ? parsed : parsed.traceEvents;
  const mainThreads = new Set(
    events
      .filter((event) => event.ph === "M" && event.name === "thread_name")
      .filter((event) => event.args?.name === "CrRendererMain")
      .map((event) => `${event.pid}:${event.tid}`),
  );
  const byThread = new Map<string, number[]>();
  for (const event of events) {
    const key = `${event.pid}:${event.tid}`;
    if (event.ph !== "X" || event.dur === undefined || !mainThreads.has(key)) continue;
    if (!/RunTask/.test(event.name)) continue;
    const list = byThread.get(key) ?? [];
    list.push(event.dur / 1000);
    byThread.set(key, list);
  }
  let busiest: number[] = [];
  let busiestTotal = -1;
  for (const list of byThread.values()) {
    const total = list.reduce((sum, value) => sum + value, 0);
    if (total > busiestTotal) [busiest, busiestTotal] = [list, total];
  }
  return {
    longest: busiest.reduce((most, value) => Math.max(most, value), 0),
    over50: busiest.filter((value) => value > 50).length,
  };
}

/** Runs `work` while measuring the page's main thread. */
async function measure(browser: Browser, page: Page, work: () => Promise<void>): Promise<Measure> {
  const cdp = await page.context().newCDPSession(page);
  await cdp.send("Performance.enable");
  const taskSeconds = async () => {
    const { metrics } = await cdp.send("Performance.getMetrics");
    return metrics.find((metric) => metric.name === "TaskDuration")?.value ?? 0;
  };
  await browser.startTracing(page, { categories: ["toplevel"] });
  const busyBefore = await taskSeconds();
  const started = Date.now();
  await work();
  const wallMs = Date.now() - started;
  const busyMs = ((await taskSeconds()) - busyBefore) * 1000;
  const tasks = mainThreadTasks(await browser.stopTracing());
  await cdp.detach();
  return { wallMs, busyMs, longestTaskMs: tasks.longest, tasksOver50: tasks.over50 };
}

test("scene under load against the plain browser", async ({ browser }) => {
  // The interface, from sign-in to the report step, recording the request it sends.
  const page = await browser.newPage();
  await page.addInitScript(([key, url]) => window.localStorage.setItem(key, url), [
    API_URL_STORAGE_KEY,
    server.url,
  ] as const);
  await signIn(page);
  await page.getByLabel("Decision brief").fill(BRIEF);
  let requestBody = "";
  page.on("request", (request) => {
    if (request.url().endsWith("/analysis/run/stream")) requestBody = request.postData() ?? "";
  });
  const scene = await measure(browser, page, async () => {
    await page.getByRole("button", { name: "Start analysis" }).click();
    await page
      .locator(".analysis-scene-step.is-active", { hasText: "Report" })
      .waitFor({ timeout: 240_000 });
  });
  await page.close();

  // The plain browser: the same request, read and parsed in a blank page.
  const { username, password } = account();
  const login = await fetch(`${server.url}/auth/login`, {
    method: "POST",
    headers: { "Content-Type": "application/json" },
    body: JSON.stringify({ username, password }),
  });
  const { access_token: token } = (await login.json()) as { access_token: string };
  const blank = await browser.newPage();
  let received = 0;
  const plain = await measure(browser, blank, async () => {
    received = await blank.evaluate(
      async ({ url, token, body }) => {
        const response = await fetch(url, {
          method: "POST",
          headers: { "Content-Type": "application/json", Authorization: `Bearer ${token}` },
          body,
        });
        const reader = response.body!.getReader();
        const decoder = new TextDecoder();
        let buffer = "";
        let events = 0;
        for (;;) {
          const { done, value } = await reader.read();
          if (done) break;
          buffer += decoder.decode(value, { stream: true });
          const frames = buffer.split("\n\n");
          buffer = frames.pop() ?? "";
          for (const frame of frames) {
            if (frame.startsWith("data: ")) {
              JSON.parse(frame.slice(6));
              events += 1;
            }
          }
        }
        return events;
      },
      { url: `${server.url}/analysis/run/stream`, token, body: requestBody },
    );
  });
  await blank.close();

  const share = (m: Measure) => (100 * m.busyMs) / m.wallMs;
  const scenePart = share(scene) - share(plain);
  console.log(
    [
      `scene under load: ${received} events at ${RATE}/s (${(plain.wallMs / 1000).toFixed(1)} s plain, ${(scene.wallMs / 1000).toFixed(1)} s scene)`,
      `  longest main-thread task: scene ${scene.longestTaskMs.toFixed(1)} ms, plain browser ${plain.longestTaskMs.toFixed(1)} ms; tasks over 50 ms: scene ${scene.tasksOver50}, plain ${plain.tasksOver50} (target: none)`,
      `  main thread busy: scene ${share(scene).toFixed(1)} % of stream time, plain browser ${share(plain).toFixed(1)} %, ratio ${(share(scene) / Math.max(share(plain), 0.01)).toFixed(2)}x`,
      `  folding and rendering: ${scenePart.toFixed(1)} % of stream time (target: at most 10 %)`,
    ].join("\n"),
  );
});
