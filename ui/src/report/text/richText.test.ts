import { describe, expect, test } from "vitest";
import {
  parseRichText,
  renderInlineMarks,
  resolveLinksAndEscapes,
  richTableKind,
  splitRichCells,
  stripInlineMarks,
  titleCase,
  type RichBlock,
} from "./richText";

const heading = (level: number, text: string) => ({ type: "heading", level, text });
const paragraph = (text: string) => ({ type: "paragraph", text });

describe("parseRichText", () => {
  test.each<[string, string, unknown[]]>([
    ["empty text", "", []],
    ["blank lines only", "\n  \n\t\n", []],
    [
      "a label with text after the colon",
      "KEY RISKS: margin squeeze",
      [heading(4, "Key Risks"), paragraph("margin squeeze")],
    ],
    ["a label alone", "Reasoning:", [heading(4, "Reasoning")]],
    [
      "a label in any case",
      "merged solution : join both",
      [heading(4, "Merged Solution"), paragraph("join both")],
    ],
    ["a label not at the start is text", "the SOLUTION: x", [paragraph("the SOLUTION: x")]],
    ["one #", "# Title", [heading(3, "Title")]],
    ["two #", "## Title", [heading(4, "Title")]],
    ["three #", "### Title", [heading(5, "Title")]],
    ["four #", "#### Title", [heading(6, "Title")]],
    ["six #", "###### Title", [heading(6, "Title")]],
    ["seven # are text", "####### Title", [paragraph("####### Title")]],
    ["# without a blank is text", "#Title", [paragraph("#Title")]],
    ["closing # and marks removed", "## **Cash** plan ##", [heading(4, "Cash plan")]],
    [
      "consecutive lines form one paragraph",
      "first line\n  second line",
      [paragraph("first line second line")],
    ],
    ["an empty line ends a paragraph", "one\n\ntwo", [paragraph("one"), paragraph("two")]],
    ["three dashes end a paragraph", "one\n---\ntwo", [paragraph("one"), paragraph("two")]],
    ["marks stay in paragraphs", "a **bold** move", [paragraph("a **bold** move")]],
    ["CR LF line ends", "one\r\ntwo\r\n\r\nthree", [paragraph("one two"), paragraph("three")]],
  ])("%s", (_name, text, blocks) => {
    expect(parseRichText(text)).toEqual(blocks);
  });

  test("a table keeps rows of two or more cells with their marks removed", () => {
    const text =
      "| Option | **Cost** |\n|---|---|\n| Build | `$2M` |\n| lone |\n| Buy | *$1M* |\nafter";
    expect(parseRichText(text)).toEqual([
      {
        type: "table",
        headers: ["Option", "Cost"],
        rows: [
          ["Build", "$2M"],
          ["Buy", "$1M"],
        ],
      },
      paragraph("after"),
    ]);
  });

  test("an empty cell shifts the later cells left", () => {
    const [table] = parseRichText("| a | b | c |\n| - | - | - |\n| 1 |  | 3 |");
    expect(table).toEqual({ type: "table", headers: ["a", "b", "c"], rows: [["1", "3"]] });
  });

  test("a table without rows yields nothing, and its header and separator do not reappear", () => {
    expect(parseRichText("| a | b |\n|---|---|\nplain text")).toEqual([paragraph("plain text")]);
    expect(parseRichText("| a | b |\n|---|---|\n| only one |")).toEqual([]);
    expect(parseRichText("| a |\n|---|---|\n| 1 | 2 |")).toEqual([]);
  });

  test("a pipe line without a separator under it is paragraph text", () => {
    expect(parseRichText("a | b\nc | d")).toEqual([paragraph("a | b c | d")]);
  });

  test("lists: the first item decides the kind, any marker continues, indentation does not nest", () => {
    expect(parseRichText("1. first\n- second\n    - third\nafter")).toEqual([
      { type: "list", ordered: true, items: ["first", "second", "third"] },
      paragraph("after"),
    ]);
    expect(parseRichText("text\n* one\n+ **two**\n3. three")).toEqual([
      paragraph("text"),
      { type: "list", ordered: false, items: ["one", "two", "three"] },
    ]);
  });

  test("list items whose marks leave nothing are dropped", () => {
    expect(parseRichText("- a\n-   \n- b")).toEqual([
      { type: "list", ordered: false, items: ["a", "b"] },
    ]);
    expect(parseRichText("- _ _")).toEqual([]);
  });

  test("a real model response reads as a report", () => {
    const text = [
      "## Verdict",
      "SOLUTION: Enter the **German** market through a [partner](https://x.test).",
      "",
      "| Practicality Unit | Score | Key Risks | Mitigations |",
      "| --- | --- | --- | --- |",
      "| Budget Realism | 0.72 | overruns | phased spend |",
      "",
      "1. Pilot in two cities",
      "2. Review after six months",
    ].join("\n");
    const kinds = parseRichText(text).map((block: RichBlock) => block.type);
    expect(kinds).toEqual(["heading", "heading", "paragraph", "table", "list"]);
  });
});

describe("supporting operations", () => {
  test.each([
    ["see [the plan](http://x.test/a) now", "see the plan now"],
    ["escaped \\* \\_ \\` \\| stay", "escaped * _ ` | stay"],
    ["[not a link] (x)", "[not a link] (x)"],
    ["[](x) and [a]()", "[](x) and [a]()"],
    ["[[a](b)", "[a"],
    ["  padded  ", "padded"],
  ])("resolveLinksAndEscapes(%j)", (input, expected) => {
    expect(resolveLinksAndEscapes(input)).toBe(expected);
  });

  test.each([
    ["**bold** __strong__ `code` *em* _it_", "bold strong code em it"],
    ["cash_flow stays", "cash_flow stays"],
    ["**unclosed", "**unclosed"],
    ["a ** b", "a ** b"],
  ])("stripInlineMarks(%j)", (input, expected) => {
    expect(stripInlineMarks(input)).toBe(expected);
  });

  test("splitRichCells drops empty cells and outer pipes", () => {
    expect(splitRichCells(" | a | **b** |  | c | ")).toEqual(["a", "b", "c"]);
    expect(splitRichCells("a|b")).toEqual(["a", "b"]);
  });

  test.each([
    ["KEY RISKS", "Key Risks"],
    ["implementation challenges", "Implementation Challenges"],
    ["o'neil-smith", "O'Neil-Smith"],
  ])("titleCase(%j)", (input, expected) => {
    expect(titleCase(input)).toBe(expected);
  });

  test.each<[string[], string]>([
    [["Practicality Unit", "Score", "Key Risks"], "practicality"],
    [["practicality_unit", "Feasibility score", "Mitigations"], "practicality"],
    [["Unit", "Score", "Risks"], "standard"],
    [["Practicality Unit", "Score"], "standard"],
  ])("richTableKind(%j)", (headers, kind) => {
    expect(richTableKind(headers)).toBe(kind);
  });
});

describe("renderInlineMarks", () => {
  test.each([
    ["plain", [{ kind: "text", text: "plain" }]],
    [
      "a **strong** and `code` and *em* and _it_",
      [
        { kind: "text", text: "a " },
        { kind: "strong", text: "strong" },
        { kind: "text", text: " and " },
        { kind: "code", text: "code" },
        { kind: "text", text: " and " },
        { kind: "emphasis", text: "em" },
        { kind: "text", text: " and " },
        { kind: "emphasis", text: "it" },
      ],
    ],
    ["[label](http://x.test)", [{ kind: "text", text: "label" }]],
    ["\\*literal\\*", [{ kind: "emphasis", text: "literal" }]],
    ["5 \\* 3", [{ kind: "text", text: "5 * 3" }]],
    ["`**not bold**`", [{ kind: "code", text: "**not bold**" }]],
    ["__x__", [{ kind: "strong", text: "x" }]],
    ["", []],
  ])("%j", (text, runs) => {
    expect(renderInlineMarks(text)).toEqual(runs);
  });
});
