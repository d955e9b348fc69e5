// @vitest-environment node
// Text model throughput: parseRichText + cleanResponseText + splitSections +
// extractPipeTables against the lexer of `marked` on the same 200 KB model-style response,
// and a linearity check of our pass at 0.5 MB and 2 MB (model-style and hostile text).

import { marked } from "marked";
import { afterAll, bench, describe } from "vitest";
import REFERENCE_RESPONSE from "../src/report/gallery/referenceResponse.md?raw";
import {
  cleanResponseText,
  extractPipeTables,
  parseRichText,
  splitSections,
} from "../src/report/text";

const NOISE = [
  "Practicality score: 72/100",
  "Theory unit dynamic-unit-4 reporting on analytical stream 2/5",
  "KEY RISKS: the margin squeezes when **hiring** slips; see [the plan](https://example.invalid/plan).",
  "| Practicality Unit | Score | Risks | Mitigations |",
  "|---|---|---|---|",
  "| Budget Realism | 81/100 | overrun of `15%` | phased *tranches* |",
  "| Score unavailable | - | - | - |",
  "",
];

/** A model-style response of about `bytes` characters: the captured one, varied and repeated. */
function modelResponse(bytes: number): string {
  const parts: string[] = [];
  let size = 0;
  for (let copy = 1; size < bytes; copy += 1) {
    const part = `${REFERENCE_RESPONSE.replace(/^(#{2,4} .+)$/gm, `$1 (${copy})`)}\n\n${NOISE.join("\n")}\n`;
    parts.push(part);
    size += part.length;
  }
  return parts.join("").slice(0, bytes);
}

/** Text built to make backtracking patterns quadratic: brackets, blank runs, header ladders. */
function hostileText(bytes: number): string {
  const unit =
    "[".repeat(200) +
    "\n# a" +
    " ".repeat(300) +
    "b\n" +
    "| empty payload | x |\n|-|\n".repeat(20) +
    "Version 1.5" +
    "x".repeat(200) +
    ".y\n" +
    "\n".repeat(50) +
    "-\n";
  return unit.repeat(Math.ceil(bytes / unit.length)).slice(0, bytes);
}

function ourPass(text: string): number {
  return (
    parseRichText(text).length +
    cleanResponseText(text).length +
    splitSections(text).length +
    extractPipeTables(text).length
  );
}

function markedLexer(text: string): number {
  return marked.lexer(text).length;
}

const RESPONSE = modelResponse(200 * 1024);
const PEERS = [
  { name: "sagewell text model (parse + clean + sections + tables)", run: ourPass },
  { name: "marked lexer", run: markedLexer },
] as const;

// Both must read the same document as structured text, or the comparison means nothing.
if (parseRichText(RESPONSE).filter((block) => block.type === "table").length === 0) {
  throw new Error("the benchmark response has no tables");
}
if (!marked.lexer(RESPONSE).some((token) => token.type === "table")) {
  throw new Error("marked found no tables in the benchmark response");
}

/**
 * Equal copies of a text held as distinct strings. V8 caches the results of `split` and
 * global `replace` per subject string, so calling either side again and again on one
 * string would time its caches rather than its parsing, which no report text ever sees.
 */
function freshCopies(text: string, count: number): string[] {
  return Array.from({ length: count }, () => Buffer.from(text, "utf16le").toString("utf16le"));
}

/** CPU time of this process in milliseconds: other processes on a loaded machine do not count. */
function cpuMilliseconds(): number {
  const usage = process.cpuUsage();
  return (usage.user + usage.system) / 1000;
}

function median(values: readonly number[]): number {
  const sorted = [...values].sort((a, b) => a - b);
  const middle = sorted.length >> 1;
  return sorted.length % 2 === 1 ? sorted[middle] : (sorted[middle - 1] + sorted[middle]) / 2;
}

/**
 * Median CPU milliseconds of one call of each runner, each call on its own fresh copy of
 * the text. The runners take turns within every round (the first of a round alternating),
 * so a slow spell of the machine falls on both; the first rounds only warm up.
 */
function medianTimes(
  runners: readonly ((text: string) => unknown)[],
  text: string,
  rounds: number,
  warmUp = 3,
): number[] {
  const times = runners.map(() => [] as number[]);
  for (let round = 0; round < warmUp + rounds; round += 1) {
    const copies = freshCopies(text, runners.length);
    for (let turn = 0; turn < runners.length; turn += 1) {
      const which = (turn + round) % runners.length;
      const started = cpuMilliseconds();
      runners[which](copies[which]);
      const spent = cpuMilliseconds() - started;
      if (round >= warmUp) times[which].push(spent);
    }
  }
  return times.map(median);
}

describe("200 KB model-style response", () => {
  for (const peer of PEERS) {
    bench(peer.name, () => void peer.run(RESPONSE), { time: 1500, warmupIterations: 2 });
  }
});

afterAll(() => {
  const [ours, theirs] = medianTimes(
    PEERS.map((peer) => peer.run),
    RESPONSE,
    41,
  );
  // Above 1.00 the text model is faster than the lexer; the target is at least 1.00.
  console.log(
    `text model on ${(RESPONSE.length / 1024).toFixed(0)} KB (median CPU time of 41 interleaved calls, ` +
      `fresh copy each): ${PEERS[0].name} ${ours.toFixed(2)} ms, ${PEERS[1].name} ${theirs.toFixed(2)} ms; ` +
      `speed ratio (lexer time / text model time) ${(theirs / ours).toFixed(2)}x`,
  );
  for (const [name, make] of [
    ["model-style", modelResponse],
    ["hostile", hostileText],
  ] as const) {
    const small = make(512 * 1024);
    const large = make(2 * 1024 * 1024);
    const [smallTime] = medianTimes([ourPass], small, 9);
    const [largeTime] = medianTimes([ourPass], large, 5);
    const growth = largeTime / large.length / (smallTime / small.length);
    console.log(
      `text model linearity (${name}): 2 MB takes ${growth.toFixed(2)}x the time per byte of 0.5 MB ` +
        `(1.00 is linear, 4.00 quadratic)`,
    );
    if (growth > 2)
      throw new Error(`the text model is not linear on ${name} text (${growth.toFixed(2)}x)`);
  }
}, 300_000);
