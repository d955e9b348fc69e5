import { describe, expect, it } from "vitest";
import { FrameSplitter, frameData, parseDataFrame } from "./sseFraming";

function split(chunks: readonly string[]): { frames: string[]; rest: string } {
  const splitter = new FrameSplitter();
  const frames = chunks.flatMap((chunk) => splitter.push(chunk));
  return { frames, rest: splitter.finish() };
}

describe("FrameSplitter", () => {
  it.each<[string, string[], string[], string]>([
    ["one frame in one chunk", ["a\n\n"], ["a"], ""],
    ["two frames and a tail", ["a\n\nb\n\nc"], ["a", "b"], "c"],
    ["a frame over three chunks", ["da", "ta: 1", "\n\n"], ["data: 1"], ""],
    ["a separator across chunks", ["a\n", "\nb"], ["a"], "b"],
    ["a separator across chunks with a third line feed", ["a\n", "\n\nb"], ["a"], "\nb"],
    ["a lone line feed chunk", ["a\n", "\n", "\n", "b"], ["a"], "\nb"],
    [
      "single line feeds stay inside a frame",
      ["event: x\ndata: 1\n", "\n"],
      ["event: x\ndata: 1"],
      "",
    ],
    [
      "CRLF framing has no separator",
      ["data: 1\r\n\r\ndata: 2\r\n\r\n"],
      [],
      "data: 1\r\n\r\ndata: 2\r\n\r\n",
    ],
    ["empty frames between blank lines", ["\n\n\n\n"], ["", ""], ""],
    ["empty chunks change nothing", ["", "a", "", "\n", "", "\n"], ["a"], ""],
  ])("%s", (_name, chunks, frames, rest) => {
    expect(split(chunks)).toEqual({ frames, rest });
  });

  it("cuts any text exactly where splitting it whole at blank lines would (seeded random)", () => {
    let seed = 0x5eed;
    const random = () => {
      // mulberry32
      seed = (seed + 0x6d2b79f5) | 0;
      let t = Math.imul(seed ^ (seed >>> 15), 1 | seed);
      t = (t + Math.imul(t ^ (t >>> 7), 61 | t)) ^ t;
      return ((t ^ (t >>> 14)) >>> 0) / 4294967296;
    };
    const alphabet = ["a", "\n", "\n", "\r", " ", "é", "😀", "data: ", "{", "\u00a0", "data: {}"];
    for (let round = 0; round < 500; round += 1) {
      const length = Math.floor(random() * 60);
      const text = Array.from(
        { length },
        () => alphabet[Math.floor(random() * alphabet.length)],
      ).join("");
      const chunks: string[] = [];
      for (let at = 0; at < text.length;) {
        const size = Math.floor(random() * 6);
        chunks.push(text.slice(at, at + size));
        at += size;
      }
      const pieces = text.split("\n\n");
      expect(split(chunks), JSON.stringify(chunks)).toEqual({
        frames: pieces.slice(0, -1),
        rest: pieces.at(-1),
      });
      // The data path hands over exactly the data of those frames.
      const dataSplitter = new FrameSplitter();
      const data: string[] = [];
      for (const chunk of chunks) dataSplitter.pushData(chunk, (found) => data.push(found));
      const expected = pieces
        .slice(0, -1)
        .map(frameData)
        .filter((found) => found !== undefined);
      expect(data, JSON.stringify(chunks)).toEqual(expected);
      expect(dataSplitter.finish()).toBe(pieces.at(-1));
    }
  });
});

describe("parseDataFrame", () => {
  it.each<[string, unknown]>([
    ['data: {"type":"a"}', { type: "a" }],
    ['  \n data: {"type":"a"}  \r', { type: "a" }],
    ["data: 42", 42],
    ['data:{"type":"a"}', undefined],
    [": keep-alive", undefined],
    ['event: progress\ndata: {"type":"a"}', undefined],
    ['id: 7\ndata: {"type":"a"}', undefined],
    ["data: {broken", undefined],
    ['data: {"type":"a"}\r\n\r\ndata: {"type":"b"}', undefined],
    ["data: ", undefined],
    ["", undefined],
  ])("%j", (frame, value) => {
    expect(parseDataFrame(frame)).toEqual(value);
  });
});

describe("frameData agrees with trimming the frame", () => {
  const reference = (frame: string) => {
    const trimmed = frame.trim();
    return trimmed.startsWith("data: ") ? trimmed.slice(6) : undefined;
  };
  const pieces = [
    "data: ",
    "data:",
    " ",
    "\t",
    "\n",
    "\r",
    "\u00a0",
    "\u2028",
    "\ufeff",
    "x",
    "{}",
    "é",
    "",
  ];

  it("for every frame built from awkward pieces", () => {
    let checked = 0;
    for (const a of pieces) {
      for (const b of pieces) {
        for (const c of pieces) {
          const frame = a + b + c;
          expect(frameData(frame), JSON.stringify(frame)).toBe(reference(frame));
          checked += 1;
        }
      }
    }
    expect(checked).toBe(pieces.length ** 3);
  });

  it("a chunk inside a frame completes nothing; frames split anywhere come out whole", () => {
    const text = 'data: {"a":1}\n\n \u00a0data: {"b":2}\u00a0\n\ndata: {"c":3}';
    for (let cut = 0; cut <= text.length; cut += 1) {
      const splitter = new FrameSplitter();
      const frames = [...splitter.push(text.slice(0, cut)), ...splitter.push(text.slice(cut))];
      frames.push(splitter.finish());
      expect(frames.map(frameData)).toEqual(['{"a":1}', '{"b":2}', '{"c":3}']);
    }
  });
});
