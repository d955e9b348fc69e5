// @vitest-environment node
// Stream framing throughput: our splitter against eventsource-parser, the parser a
// web developer would pick, on the same decoded text cut into the same chunks.

import { createParser } from "eventsource-parser";
import { afterAll, bench, describe } from "vitest";
import { FrameSplitter, frameData } from "../src/analysis/sseFraming";

interface Workload {
  readonly name: string;
  readonly chunks: readonly string[];
  readonly events: number;
  readonly bytes: number;
}

function chunked(text: string, size: number): string[] {
  const chunks: string[] = [];
  for (let at = 0; at < text.length; at += size) chunks.push(text.slice(at, at + size));
  return chunks;
}

function smallEvents(count: number): string {
  const parts: string[] = [];
  for (let index = 0; index < count; index += 1) {
    const event = {
      type: "theory_unit_thinking_delta",
      analysis_id: "run-42",
      unit_id: `unit-${index % 17}`,
      delta: `step ${index} weighs the entry cost `,
    };
    parts.push(`data: ${JSON.stringify(event)}\n\n`);
  }
  return parts.join("");
}

function oneLargeEvent(bytes: number): string {
  const head = 'data: {"type":"theory_unit_simulation","analysis_id":"run-42","payload":"';
  const tail = '"}\n\n';
  return head + "x".repeat(bytes - head.length - tail.length) + tail;
}

const small = smallEvents(100_000);
const large = oneLargeEvent(5 * 1024 * 1024);
const WORKLOADS: readonly Workload[] = [
  {
    name: "(a) 100,000 small events in 1 KB chunks",
    chunks: chunked(small, 1024),
    events: 100_000,
    bytes: small.length,
  },
  {
    name: "(b) one 5 MB event in 64-byte chunks",
    chunks: chunked(large, 64),
    events: 1,
    bytes: large.length,
  },
];

/** Our framing as the stream reads it: the data of each "data: " frame. Returns what it saw. */
function frameWithSplitter(chunks: readonly string[]): { events: number; dataLength: number } {
  const splitter = new FrameSplitter();
  let events = 0;
  let dataLength = 0;
  const take = (data: string) => {
    events += 1;
    dataLength += data.length;
  };
  for (const chunk of chunks) splitter.pushData(chunk, take);
  const last = frameData(splitter.finish());
  if (last !== undefined) take(last);
  return { events, dataLength };
}

function frameWithEventsourceParser(chunks: readonly string[]): {
  events: number;
  dataLength: number;
} {
  let events = 0;
  let dataLength = 0;
  const parser = createParser({
    onEvent: (event) => {
      events += 1;
      dataLength += event.data.length;
    },
  });
  for (const chunk of chunks) parser.feed(chunk);
  return { events, dataLength };
}

const PEERS = [
  { name: "sagewell FrameSplitter", run: frameWithSplitter },
  { name: "eventsource-parser", run: frameWithEventsourceParser },
] as const;

// Both must see every event with the same data, or the comparison means nothing.
for (const workload of WORKLOADS) {
  const [ours, theirs] = PEERS.map((peer) => peer.run(workload.chunks));
  if (
    ours.events !== workload.events ||
    theirs.events !== workload.events ||
    ours.dataLength !== theirs.dataLength
  ) {
    throw new Error(
      `framing peers disagree on ${workload.name}: ${JSON.stringify([ours, theirs])}`,
    );
  }
}

for (const workload of WORKLOADS) {
  describe(workload.name, () => {
    for (const peer of PEERS) {
      bench(peer.name, () => void peer.run(workload.chunks), { time: 1500, warmupIterations: 2 });
    }
  });
}

/** Best of several rounds for each peer, in megabytes per second; the peers take turns. */
function throughputs(workload: Workload): number[] {
  const best = PEERS.map(() => Number.POSITIVE_INFINITY);
  for (let round = 0; round < 15; round += 1) {
    PEERS.forEach((peer, index) => {
      const started = performance.now();
      peer.run(workload.chunks);
      best[index] = Math.min(best[index], performance.now() - started);
    });
  }
  return best.map((milliseconds) => workload.bytes / (1024 * 1024) / (milliseconds / 1000));
}

// Fifteen timed rounds of each peer on both workloads take a while on a busy machine.
afterAll(() => {
  for (const workload of WORKLOADS) {
    const [ours, theirs] = throughputs(workload);
    console.log(
      `framing ${workload.name}: ${PEERS[0].name} ${ours.toFixed(0)} MB/s, ` +
        `${PEERS[1].name} ${theirs.toFixed(0)} MB/s, ratio ${(ours / theirs).toFixed(2)}x`,
    );
  }
}, 300_000);
