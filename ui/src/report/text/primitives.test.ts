import { describe, expect, test } from "vitest";
import {
  boilerplatePatterns,
  containsAny,
  cutAtWord,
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

describe("plainText and normalizedKey", () => {
  test.each([
    ["**Bold** and [link](http://x.test)", "Bold and link"],
    ["## Heading #", "Heading"],
    ["> quoted `code`", "quoted code"],
    ["- item one\n  * item two\n+ three", "item one item two three"],
    ["1. first\n 22. second", "first second"],
    ["cash_flow", "cashflow"],
    ["a -b\n-c", "a -b -c"],
    ["- \n - b", "- b"],
    ["  many\t\n blanks  ", "many blanks"],
    ["3.5x growth", "3.5x growth"],
  ])("plainText(%j)", (input, expected) => {
    expect(plainText(input)).toBe(expected);
  });

  test("missing text counts as empty", () => {
    expect(plainText(undefined)).toBe("");
    expect(normalizedKey(null)).toBe("");
  });

  test.each([
    ["Revenue: **$5M** (20%)!", "revenue $5m 20%"],
    ["Go / No-Go", "go no go"],
    ["3.5x — coverage", "3.5x coverage"],
  ])("normalizedKey(%j)", (input, expected) => {
    expect(normalizedKey(input)).toBe(expected);
  });
});

describe("sentences and words", () => {
  test.each<[string, number, string]>([
    ["a b c", 2, "a b..."],
    ["a b c", 3, "a b c"],
    ["  a\nb  ", 2, "a\nb"],
    ["", 3, ""],
    ["one two", 0, "..."],
  ])("truncateWords(%j, %i)", (text, n, expected) => {
    expect(truncateWords(text, n)).toBe(expected);
  });

  test.each<[string, number | undefined, string]>([
    ["First one. Second one! Third?", undefined, "First one. Second one!"],
    ["First one. Second one! Third?", 1, "First one."],
    ["Version 1.5 ships. Then more", 2, "Version 1.5 ships. Then more"],
    ["No end at all", 2, "No end at all"],
    ["...", 2, "..."],
    ["**Bold** start. next", 1, "Bold start."],
    ["", 2, ""],
  ])("firstSentences(%j, %s)", (text, n, expected) => {
    expect(n === undefined ? firstSentences(text) : firstSentences(text, n)).toBe(expected);
  });

  // Numbers, versions and short forms stay inside their sentence, in every splitter.
  test.each<[string, string[]]>([
    [
      "Release the rest of the $3.20M in a second phase. Then review.",
      ["Release the rest of the $3.20M in a second phase.", "Then review."],
    ],
    ["Margins rose 12.5% in Q3. Costs fell.", ["Margins rose 12.5% in Q3.", "Costs fell."]],
    [
      "A loss of -$2.30M is possible. Plan for it.",
      ["A loss of -$2.30M is possible.", "Plan for it."],
    ],
    ["Upgrade to v2.10.3 first. Then ship.", ["Upgrade to v2.10.3 first.", "Then ship."]],
    ["Pay 1,250.50 a month. Done.", ["Pay 1,250.50 a month.", "Done."]],
    [
      "Use a lender, e.g. the local bank, first. Then sign.",
      ["Use a lender, e.g. the local bank, first.", "Then sign."],
    ],
    ["Sell abroad, i.e. in Canada. Later more.", ["Sell abroad, i.e. in Canada.", "Later more."]],
    ["The U.S. market is large. We start there.", ["The U.S. market is large.", "We start there."]],
    ["It costs approx. $40K a year. Fine.", ["It costs approx. $40K a year.", "Fine."]],
    ["Ask Dr. Lee vs. Mr. Kim. Then decide.", ["Ask Dr. Lee vs. Mr. Kim.", "Then decide."]],
    ["Go now! Really? Yes.", ["Go now!", "Really?", "Yes."]],
    ["Wait... then act. Done", ["Wait...", "then act.", "Done"]],
    ["It ends with e.g.", ["It ends with e.g."]],
    ["The answer is no. We stop.", ["The answer is no.", "We stop."]],
  ])("sentences of %j", (text, expected) => {
    expect(sentenceMatches(text).map((sentence) => sentence.trim())).toEqual(expected);
    expect(splitSentences(text)).toEqual(expected);
    expect(firstSentences(text, 1)).toBe(expected[0]);
  });

  test("splitSentences splits at line breaks and after sentence ends", () => {
    expect(splitSentences("One. Two?  Three!\r\n- four\n\n**five** e.g.x")).toEqual([
      "One.",
      "Two?",
      "Three!",
      "four",
      "five e.g.x",
    ]);
    expect(splitSentences(undefined)).toEqual([]);
  });

  test.each<[string, number, string]>([
    ["Share the risk through a partner", 40, "Share the risk through a partner"],
    [
      "Fix the binding constraint first, subject to output rising",
      40,
      "Fix the binding constraint first...",
    ],
    ["We are deciding whether to open a shop", 24, "We are deciding..."],
    ["Supercalifragilistic", 10, "Superca..."],
  ])("cutAtWord(%j, %i) ends on a whole word", (text, limit, expected) => {
    const cut = cutAtWord(text, limit);
    expect(cut).toBe(expected);
    expect(cut.length).toBeLessThanOrEqual(Math.max(limit, 4));
  });

  test("containsAny matches substrings in any case", () => {
    expect(containsAny("The DATABASE migration", ["base"])).toBe(true);
    expect(containsAny("Nothing here", ["risk", "cost"])).toBe(false);
    expect(containsAny(undefined, ["a"])).toBe(false);
  });
});

describe("extractNumbers", () => {
  test.each<[string, string[]]>([
    [
      "Revenue of $5 million over 12 months at 20% margin and 3.5x coverage, again $5 million",
      ["$5 million", "12 months", "20%", "3.5x"],
    ],
    ["5 kids", ["5 k"]],
    ["~$1,200,000 in 3 years, 1 year, 2mm", ["~$1,200,000", "3 years", "1 year", "2mm"]],
    ["1 2 3 4 5 6 7 8", ["1", "2", "3", "4", "5", "6"]],
    ["$3 Billion and 4M", ["$3 Billion", "4M"]],
    ["no numbers", []],
    // Signs and currencies stay with their figure; a range's dash is no minus sign.
    ["| Downside (P10) | -$2.30M | -$2.26M |", ["10", "-$2.30M", "-$2.26M"]],
    ["NPV −€23K, cash -€3.1K, upside €118K", ["−€23K", "-€3.1K", "€118K"]],
    ["costs run 15-20% over; £450,000 to move", ["15", "20%", "£450,000"]],
  ])("%j", (text, numbers) => {
    expect(extractNumbers(text)).toEqual(numbers);
  });
});

describe("isBoilerplate", () => {
  test("there are sixteen patterns", () => {
    expect(boilerplatePatterns).toHaveLength(16);
  });

  test.each([
    "Domain & Accounting gate",
    "No deterministic benchmark correction was triggered.",
    "Analytical stream 3 / 7",
    "Theory unit   dynamic-unit-12 finished",
    "see dynamic-unit-4",
    "phantom-subject",
    "EMPTY\n  PAYLOAD",
    "No recommendation was provided",
    "Review explicitly before acting.",
    "Score unavailable",
    "Validation did not complete",
    "No approved recommendation survived practicality review",
    "Practicality verdict:  Conditional",
    "criticality calibration",
    "in the 40th percentile of comparables",
    "above the caution threshold",
  ])("%j is boilerplate", (text) => {
    expect(isBoilerplate(text)).toBe(true);
  });

  test.each([
    "Enter the German market",
    "dynamic-units",
    "payloads empty",
    "",
    "validation completed",
  ])("%j is not boilerplate", (text) => {
    expect(isBoilerplate(text)).toBe(false);
  });
});

test("dedupeBy keeps the first of each key and drops empty keys", () => {
  const items = ["Alpha", "alpha!", "", "Beta", "  "];
  expect(dedupeBy(items, normalizedKey)).toEqual(["Alpha", "Beta"]);
});
