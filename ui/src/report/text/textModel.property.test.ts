// Property tests: no text makes the model fail, its blocks keep their shape, and the
// hand-written scanners agree with the patterns they stand in for.
import fc from "fast-check";
import { describe, expect, test } from "vitest";
import { cleanResponseText } from "./cleaning";
import {
  boilerplatePatterns,
  containsAny,
  dedupeBy,
  extractNumbers,
  firstSentences,
  isBoilerplate,
  normalizedKey,
  plainText,
  sentenceMatches,
  splitSentences,
  truncateWords,
} from "./primitives";
import { markdownHeading, parseRichText, renderInlineMarks, stripInlineMarks } from "./richText";
import { replaceLinks } from "./scan";
import { sectionHeadingText, splitSections } from "./sections";
import { extractPipeTables, isTableSeparator } from "./tables";

/** Pieces model text is made of, so random texts hit the parser's rules often. */
const PIECES = [
  "#",
  "## ",
  "####### ",
  " ",
  "  ",
  "\t",
  "\n",
  "\r\n",
  "\r",
  "|",
  " | ",
  "---",
  "-",
  ":",
  "- ",
  "* ",
  "+ ",
  "1. ",
  "12.",
  "**",
  "__",
  "*",
  "_",
  "`",
  "[",
  "]",
  "(",
  ")",
  "[a](b)",
  "\\*",
  "\\",
  "SOLUTION:",
  "key risks :",
  ".",
  "!",
  "?",
  "word",
  "Cash",
  "$5 million",
  "72/100",
  "0/100 empty",
  "score",
  "empty payload",
  "dynamic-unit-7",
  "\u2028",
  "\u00a0",
  "é",
];
const modelText = fc
  .array(fc.constantFrom(...PIECES), { maxLength: 60 })
  .map((pieces) => pieces.join(""));
const anyText = fc.oneof(modelText, fc.string({ unit: "grapheme", maxLength: 80 }), fc.string());

describe("no text makes the model fail", () => {
  test("parser, primitives, cleaning, sections and tables", () => {
    fc.assert(
      fc.property(anyText, fc.integer({ min: -2, max: 12 }), (text, n) => {
        parseRichText(text);
        renderInlineMarks(text);
        plainText(text);
        normalizedKey(text);
        truncateWords(text, n);
        firstSentences(text, n);
        splitSentences(text);
        containsAny(text, ["a", "risk"]);
        extractNumbers(text);
        isBoilerplate(text);
        cleanResponseText(text);
        splitSections(text);
        extractPipeTables(text);
        dedupeBy(text.split("\n"), normalizedKey);
      }),
      { numRuns: 400 },
    );
  });

  test("values that are not text count as empty text", () => {
    for (const value of [undefined, null, 42, {}, ["a"]]) {
      expect(parseRichText(value)).toEqual([]);
      expect(plainText(value)).toBe("");
      expect(cleanResponseText(value)).toBe("");
      expect(extractPipeTables(value)).toEqual([]);
      expect(splitSections(value)).toEqual([{ id: "response", title: "Response", content: "" }]);
    }
  });
});

test("blocks always have the shape the views rely on", () => {
  fc.assert(
    fc.property(anyText, (text) => {
      for (const block of parseRichText(text)) {
        if (block.type === "heading") expect([3, 4, 5, 6]).toContain(block.level);
        if (block.type === "paragraph") expect(block.text).not.toBe("");
        if (block.type === "list") {
          expect(block.items.length).toBeGreaterThan(0);
          for (const item of block.items) expect(item).not.toBe("");
        }
        if (block.type === "table") {
          expect(block.headers.length).toBeGreaterThanOrEqual(2);
          expect(block.rows.length).toBeGreaterThanOrEqual(1);
          for (const row of block.rows) expect(row.length).toBeGreaterThanOrEqual(2);
        }
      }
      for (const table of extractPipeTables(text)) {
        expect(table.headers.length).toBeGreaterThanOrEqual(2);
        expect(table.rows.length).toBeGreaterThanOrEqual(1);
      }
      expect(extractNumbers(text).length).toBeLessThanOrEqual(6);
    }),
    { numRuns: 400 },
  );
});

describe("the scanners agree with the patterns they replace", () => {
  const agree = <T>(ours: (text: string) => T, reference: (text: string) => T) =>
    fc.assert(
      fc.property(modelText, (text) => {
        expect(ours(text)).toEqual(reference(text));
      }),
      { numRuns: 1500 },
    );

  test("links", () => {
    agree(replaceLinks, (text) => text.replace(/\[([^\]]+)\]\([^)]+\)/g, "$1"));
  });

  test("plain text", () => {
    agree(plainText, (text) =>
      text
        .replace(/\[([^\]]+)\]\([^)]+\)/g, "$1")
        .replace(/[*_`>#]+/g, "")
        .replace(/^\s*[-*+]\s+/gm, "")
        .replace(/^\s*\d+\.\s+/gm, "")
        .replace(/\s+/g, " ")
        .trim(),
    );
  });

  test("table separators", () => {
    agree(isTableSeparator, (text) => /^\s*\|?[\s:-]+\|[\s|:-]*\|?\s*$/.test(text));
  });

  test("section headings", () => {
    agree(
      (text) => sectionHeadingText(text) !== undefined,
      (text) => /^\s{0,3}(#{1,4})\s+(.+?)\s*$/.test(text),
    );
    agree(
      (text) => plainText(sectionHeadingText(text)),
      (text) => plainText(/^\s{0,3}(#{1,4})\s+(.+?)\s*$/.exec(text)?.[2]),
    );
  });

  test("rich-text headings", () => {
    const reference = (text: string) => {
      const match = /^(#{1,6})\s+(.+?)\s*#*$/.exec(text);
      if (!match) return undefined;
      return { level: Math.min(6, match[1].length + 2), title: match[2].replace(/#+$/, "") };
    };
    agree(
      (text) => markdownHeading(text.trim()),
      (text) => reference(text.trim()),
    );
  });

  test("sentences lose no word and end where a blank follows a sentence end", () => {
    const words = (text: string) => text.replace(/[\s.!?]+/g, "");
    fc.assert(
      fc.property(modelText, (text) => {
        const sentences = sentenceMatches(text);
        expect(sentences.join("").replace(/[\s.!?]+/g, "")).toBe(words(text));
        sentences.slice(0, -1).forEach((sentence) => expect(sentence).toMatch(/[.!?]$/));
      }),
    );
  });

  test("boilerplate, with its quick pre-check", () => {
    const fragments = fc
      .array(
        fc.constantFrom(
          "Domain",
          " & ",
          "accounting",
          "  gate",
          "analytical stream",
          " 3 / 4",
          "theory unit",
          "\n",
          "dynamic-unit-",
          "7",
          "EMPTY",
          "\t",
          "payload",
          "practicality verdict:",
          " Pass",
          "score",
          " unavailable",
          "x",
          "ı",
          "K",
        ),
        { maxLength: 12 },
      )
      .map((parts) => parts.join(""));
    fc.assert(
      fc.property(fragments, (text) => {
        const collapsed = text.replace(/\s+/g, " ").trim();
        expect(isBoilerplate(text)).toBe(
          boilerplatePatterns.some((pattern) => pattern.test(collapsed)),
        );
      }),
      { numRuns: 1500 },
    );
  });

  test("mark stripping leaves no paired marks", () => {
    fc.assert(
      fc.property(modelText, (text) => {
        expect(stripInlineMarks(text)).not.toMatch(/\*\*[^*]+\*\*/);
      }),
    );
  });
});
