// Scene under load: the interface receives a long run (about 50,000 events, mostly thinking
// deltas over 24 units) at 2,000 events per second from the reference server. Measured on
// Chromium's main thread: the longest task, and the share of the stream's time it was busy.
// The peer is the plain browser reading the same stream in a blank page (fetch, decode, split,
// JSON.parse, nothing drawn): the difference is what folding and rendering the scene cost.
import { test, type Browser, type Page } from "@playwright/test";
import type { ReferenceServer } from "../src/testing/referenceServer";
import {
  account,
  signIn,
  BAKERY_BRIEF as BRIEF,
  pointAtServer,
  startLongRunServer,
} from "./support";

const EVENTS = 50_000;
const RATE = 2_000;
interface Measure {
  readonly wallMs: number;
  readonly busyMs: number;
  /** The main thread's CPU time in its tasks, in ms (see `mainThreadTasks`). */
  readonly cpuMs: number;
  readonly longestTaskMs: number;
  /** The CPU time of the task that took the most of it, in ms. */
  readonly longestTaskCpuMs: number;
  readonly tasksOver50: number;
  /** The longest task that finished loading a response body (see `mainThreadTasks`), in ms. */
  readonly bodyEndMs: number;
  /** Each task over 50 ms: its length, when and what. */
  readonly longTasks: readonly string[];
  /** The browser lost trace data: the task figures miss part of the run. */
  readonly traceLost: boolean;
}

let server: ReferenceServer;

test.beforeAll(async () => {
  server = await startLongRunServer("acme-load", EVENTS, RATE);
});

test.afterAll(async () => {
  await server?.stop();
});

interface TraceEvent {
  readonly ph: string;
  readonly name: string;
  readonly pid: number;
  readonly tid: number;
  readonly ts: number;
  readonly dur?: number;
  /** The thread's CPU time in the event, in µs. */
  readonly tdur?: number;
  readonly args?: { readonly name?: string; readonly src_func?: string };
}

/**
 * Longest top-level task (ms) and tasks over 50 ms on the busiest renderer main thread. Left
 * out, and reported apart: tasks that finish loading a response body. Under automation the
 * browser's network inspector keeps a copy of every body and decodes it there in one go (the
 * 20 MB stream takes a second), in the blank page as in the interface; no page code runs in it.
 *
 * Also the thread's CPU time in all its tasks. A task's length on the clock includes any time
 * the thread waited for a core: on a small machine the browser's other processes (raster,
 * compositing, the network) and the reference server take turns with it, more so while the
 * scene paints, so the CPU time is the steadier measure of the work the page did.
 */
function mainThreadTasks(trace: Buffer): {
  longest: number;
  over50: number;
  bodyEnd: number;
  cpu: number;
  longestCpu: number;
  long: string[];
} {
  const parsed = JSON.parse(trace.toString("utf8")) as { traceEvents: TraceEvent[] } | TraceEvent[];
  const events = Array.isArray(parsed) ? parsed : parsed.traceEvents;
  const mainThreads = new Set(
    events
      .filter((event) => event.ph === "M" && event.name === "thread_name")
      .filter((event) => event.args?.name === "CrRendererMain")
      .map((event) => `${event.pid}:${event.tid}`),
  );
  const byThread = new Map<string, { tasks: TraceEvent[]; bodyEnds: number[] }>();
  for (const event of events) {
    const key = `${event.pid}:${event.tid}`;
    if (event.ph !== "X" || event.dur === undefined || !mainThreads.has(key)) continue;
    const thread = byThread.get(key) ?? { tasks: [], bodyEnds: [] };
    byThread.set(key, thread);
    if (/RunTask/.test(event.name)) thread.tasks.push(event);
    if (event.name === "ResponseBodyLoader::DidFinishLoadingBody") thread.bodyEnds.push(event.ts);
  }
  let busiest = { tasks: [] as TraceEvent[], bodyEnds: [] as number[] };
  let busiestTotal = -1;
  for (const thread of byThread.values()) {
    const total = thread.tasks.reduce((sum, task) => sum + task.dur!, 0);
    if (total > busiestTotal) [busiest, busiestTotal] = [thread, total];
  }
  const endsBody = (task: TraceEvent) =>
    busiest.bodyEnds.some((ts) => ts >= task.ts && ts <= task.ts + task.dur!);
  const clockMs = (task: TraceEvent) => task.dur! / 1000;
  // A trace without thread times falls back to the clock.
  const cpuMs = (task: TraceEvent) => (task.tdur ?? task.dur!) / 1000;
  const longest = (tasks: TraceEvent[], time = clockMs) =>
    tasks.reduce((most, task) => Math.max(most, time(task)), 0);
  const counted = busiest.tasks.filter((task) => !endsBody(task));
  const over = counted.filter((task) => task.dur! > 50_000);
  const start = Math.min(...busiest.tasks.map((task) => task.ts));
  return {
    longest: longest(counted),
    over50: over.length,
    bodyEnd: longest(busiest.tasks.filter(endsBody)),
    longestCpu: longest(counted, cpuMs),
    cpu: busiest.tasks.reduce((sum, task) => sum + cpuMs(task), 0),
    // Where and what: the time into the measure and the kind of task (its poster in the browser).
    long: over.map(
      (task) =>
        `${clockMs(task).toFixed(0)} ms (CPU ${cpuMs(task).toFixed(0)} ms) at ${((task.ts - start) / 1e6).toFixed(1)} s (${task.args?.src_func ?? task.name})`,
    ),
  };
}

/** Room for a whole run's trace of every process, kept in the browser until the end. */
const TRACE_BUFFER_KB = 256 * 1024;

/**
 * Starts Chromium's trace of the whole browser; the returned function ends it and gives the
 * trace, and whether the browser lost any of it (a full buffer drops the latest events, which
 * would leave the end of the run out of the figures).
 */
async function startTrace(
  browser: Browser,
): Promise<() => Promise<{ trace: Buffer; lost: boolean }>> {
  const session = await browser.newBrowserCDPSession();
  await session.send("Tracing.start", {
    transferMode: "ReturnAsStream",
    traceConfig: {
      recordMode: "recordUntilFull",
      traceBufferSizeInKb: TRACE_BUFFER_KB,
      includedCategories: ["toplevel", "blink"],
    },
  });
  return async () => {
    const complete = new Promise<{ stream?: string; dataLossOccurred: boolean }>((resolve) =>
      session.once("Tracing.tracingComplete", resolve),
    );
    await session.send("Tracing.end");
    const { stream, dataLossOccurred } = await complete;
    const chunks: Buffer[] = [];
    for (let eof = false; !eof;) {
      const read = await session.send("IO.read", { handle: stream!, size: 1 << 20 });
      chunks.push(Buffer.from(read.data, read.base64Encoded ? "base64" : "utf8"));
      eof = read.eof;
    }
    await session.send("IO.close", { handle: stream! });
    await session.detach();
    return { trace: Buffer.concat(chunks), lost: dataLossOccurred };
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
  const stopTrace = await startTrace(browser);
  const busyBefore = await taskSeconds();
  const started = Date.now();
  await work();
  const wallMs = Date.now() - started;
  const busyMs = ((await taskSeconds()) - busyBefore) * 1000;
  const { trace, lost } = await stopTrace();
  const tasks = mainThreadTasks(trace);
  await cdp.detach();
  return {
    wallMs,
    busyMs,
    cpuMs: tasks.cpu,
    longestTaskMs: tasks.longest,
    longestTaskCpuMs: tasks.longestCpu,
    tasksOver50: tasks.over50,
    bodyEndMs: tasks.bodyEnd,
    longTasks: tasks.long,
    traceLost: lost,
  };
}

/** The interface, from sign-in to the report step; also returns the request it sent. */
async function measureScene(browser: Browser): Promise<{ measure: Measure; requestBody: string }> {
  const page = await browser.newPage();
  await pointAtServer(page, server.url);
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
  return { measure: scene, requestBody };
}

/** The plain browser: the same request, read and parsed in a blank page. */
async function measurePlain(
  browser: Browser,
  requestBody: string,
): Promise<{ measure: Measure; received: number }> {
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
  return { measure: plain, received };
}

/** Share of the stream's time the main thread was busy, in %. */
const share = (m: Measure) => (100 * m.busyMs) / m.wallMs;
/** Share of the stream's time the main thread spent on a core, in %. */
const cpuShare = (m: Measure) => (100 * m.cpuMs) / m.wallMs;
const mean = (values: readonly number[]) =>
  values.reduce((sum, value) => sum + value, 0) / values.length;

// Two rounds, the peers taking turns, so a passing disturbance of the machine weighs on both.
const ROUNDS = 2;

test("scene under load against the plain browser", async ({ browser }) => {
  const scenes: Measure[] = [];
  const plains: Measure[] = [];
  let received = 0;
  for (let round = 0; round < ROUNDS; round += 1) {
    const scene = await measureScene(browser);
    scenes.push(scene.measure);
    const plain = await measurePlain(browser, scene.requestBody);
    plains.push(plain.measure);
    received = plain.received;
  }

  const lines = [`scene under load: ${received} events at ${RATE}/s, ${ROUNDS} rounds`];
  scenes.forEach((scene, index) => {
    const plain = plains[index];
    lines.push(
      `  round ${index + 1}: ${(plain.wallMs / 1000).toFixed(1)} s plain, ${(scene.wallMs / 1000).toFixed(1)} s scene; ` +
        `longest task scene ${scene.longestTaskMs.toFixed(1)} ms (plain ${plain.longestTaskMs.toFixed(1)} ms), ` +
        `most CPU time in one task scene ${scene.longestTaskCpuMs.toFixed(1)} ms, ` +
        `tasks over 50 ms scene ${scene.tasksOver50} (plain ${plain.tasksOver50}); ` +
        `busy scene ${share(scene).toFixed(1)} %, plain ${share(plain).toFixed(1)} %; ` +
        `CPU time scene ${cpuShare(scene).toFixed(1)} %, plain ${cpuShare(plain).toFixed(1)} %; ` +
        `left out, the end of the response body (the browser inspector's copy): scene ${scene.bodyEndMs.toFixed(1)} ms, plain ${plain.bodyEndMs.toFixed(1)} ms`,
    );
    for (const [name, measured] of [
      ["scene", scene],
      ["plain", plain],
    ] as const) {
      if (measured.traceLost)
        lines.push(`    the ${name} trace lost data: its task figures miss part of the run`);
    }
    if (scene.longTasks.length > 0)
      lines.push(`    scene tasks over 50 ms: ${scene.longTasks.join("; ")}`);
  });
  const sceneShare = mean(scenes.map(share));
  const plainShare = mean(plains.map(share));
  const sceneCpu = mean(scenes.map(cpuShare));
  const plainCpu = mean(plains.map(cpuShare));
  const longest = Math.max(...scenes.map((scene) => scene.longestTaskMs));
  const over50 = scenes.reduce((sum, scene) => sum + scene.tasksOver50, 0);
  lines.push(
    `  longest main-thread task: scene ${longest.toFixed(1)} ms, plain browser ${Math.max(...plains.map((plain) => plain.longestTaskMs)).toFixed(1)} ms; tasks over 50 ms: scene ${over50} (target: none)`,
    `  main thread busy (mean): scene ${sceneShare.toFixed(1)} % of stream time, plain browser ${plainShare.toFixed(1)} %, ratio ${(sceneShare / Math.max(plainShare, 0.01)).toFixed(2)}x`,
    `  folding and rendering: ${(sceneShare - plainShare).toFixed(1)} % of stream time (target: at most 10 %)`,
    `  the same by the main thread's CPU time (not counting waits for a core): scene ${sceneCpu.toFixed(1)} %, plain browser ${plainCpu.toFixed(1)} %; folding and rendering ${(sceneCpu - plainCpu).toFixed(1)} % of stream time`,
  );
  console.log(lines.join("\n"));
});
