import { describe, expect, test } from "vitest";
import { cleanResponseText } from "./cleaning";
import { sectionSlug, splitSections } from "./sections";
import { extractPipeTables, isTableSeparator, splitTableCells, tableTitleAbove } from "./tables";

describe("cleanResponseText", () => {
  test("drops score lines, boilerplate and blank-less rules; keeps rules written with blanks", () => {
    const text = [
      "## Verdict",
      "Practicality score: 72/100",
      "Theory unit dynamic-unit-3 reporting",
      "Proceed with the pilot.",
      "|---|---|",
      "| --- | --- |",
      "Unit 0/100 unavailable",
      "The 72/100 figure is a benchmark.",
      "",
      "",
      "",
      "End.",
    ].join("\r\n");
    expect(cleanResponseText(text)).toBe(
      [
        "## Verdict",
        "Proceed with the pilot.",
        "| --- | --- |",
        "The 72/100 figure is a benchmark.",
        "",
        "End.",
      ].join("\n"),
    );
  });

  test("inside a practicality table the separator and rows stay, except noise rows", () => {
    const text = [
      "| Practicality Unit | Score | Risks | Mitigations |",
      "|---|---|---|---|",
      "| Budget Realism | 72/100 | overruns | phased spend |",
      "| Score unavailable | - | - | - |",
      "| Timeline | 0/100 | empty payload | - |",
      "Practicality score: 72/100",
      "|---|",
    ].join("\n");
    expect(cleanResponseText(text)).toBe(
      [
        "| Practicality Unit | Score | Risks | Mitigations |",
        "|---|---|---|---|",
        "| Budget Realism | 72/100 | overruns | phased spend |",
      ].join("\n"),
    );
  });

  test("a table outside practicality tables loses its blank-less separator, so it is no longer found", () => {
    const text = "Costs\n| Item | Cost |\n|---|---|\n| Hiring | $2M |";
    const cleaned = cleanResponseText(text);
    expect(cleaned).toBe("Costs\n| Item | Cost |\n| Hiring | $2M |");
    expect(extractPipeTables(cleaned)).toEqual([]);
    expect(extractPipeTables(text)).toHaveLength(1);
  });

  test.each([
    ["blank lines around a dropped line", "A\n\nScore: 72/100\n\nB", "A\n\nB"],
    ["a run of blank lines", "A\n\n\n\n\nB\n\n\n", "A\n\nB"],
    ["a line of blanks is no blank line", "A\n\n  \n\nB", "A\n\n  \n\nB"],
    ["nothing dropped", "  A\n\nB  ", "A\n\nB"],
    ["only noise", "Score: 72/100\n|---|", ""],
  ])("keeps at most one blank line in a row: %s", (_, text, cleaned) => {
    expect(cleanResponseText(text)).toBe(cleaned);
  });

  test("missing text is empty", () => {
    expect(cleanResponseText(undefined)).toBe("");
  });
});

describe("splitSections", () => {
  test("headings of levels one to four open sections; empty sections are dropped", () => {
    const text =
      "Intro line\n# Risks & Mitigations\nmargin\n## Empty\n##### Deep\nstill risks\n   ### **Plan**\nstep";
    expect(splitSections(text)).toEqual([
      { id: "overview", title: "Overview", content: "Intro line" },
      { id: "risks-mitigations", title: "Risks & Mitigations", content: "margin" },
      { id: "empty", title: "Empty", content: "##### Deep\nstill risks" },
      { id: "plan", title: "Plan", content: "step" },
    ]);
  });

  test("ids repeat for equal titles and fall back by position for titles without letters", () => {
    const sections = splitSections("# A\none\n# A\ntwo\n# %%%\nthree");
    expect(sections.map((section) => section.id)).toEqual(["a", "a", "section-3"]);
  });

  test("text without headings is one Overview; empty text one empty Response", () => {
    expect(splitSections("just text\n")).toEqual([
      { id: "overview", title: "Overview", content: "just text" },
    ]);
    expect(splitSections("")).toEqual([{ id: "response", title: "Response", content: "" }]);
    expect(splitSections("# Only a heading")).toEqual([
      { id: "response", title: "Response", content: "# Only a heading" },
    ]);
  });

  test("four blanks before the marker or five marks make no heading", () => {
    expect(splitSections("    # no\n##### no\nx")[0].title).toBe("Overview");
  });

  test.each([
    ["Risks & Mitigations", "risks-mitigations"],
    ["%%%", "fallback"],
    ["  Émigré plan  ", "migr-plan"],
    ["x".repeat(80), "x".repeat(60)],
  ])("sectionSlug(%j)", (title, slug) => {
    expect(sectionSlug(title, "fallback")).toBe(slug);
  });
});

describe("pipe tables", () => {
  test.each([
    ["|---|---|", true],
    ["| --- | :---: |", true],
    ["---|---", true],
    ["  | - |", true],
    ["||", false],
    ["|", false],
    ["---", false],
    ["| a | b |", false],
    ["", false],
  ])("isTableSeparator(%j) is %s", (line, expected) => {
    expect(isTableSeparator(line)).toBe(expected);
  });

  test("splitTableCells takes plain text and drops empty cells", () => {
    expect(splitTableCells("| **Cost** | | [x](y) |")).toEqual(["Cost", "x"]);
  });

  test("tableTitleAbove looks at up to four lines above", () => {
    const lines = ["## Costs", "", "", "| a | b |", "| x | y |", "|---|---|"];
    expect(tableTitleAbove(lines, 3)).toBe("Costs");
    expect(tableTitleAbove(["# Far", "", "", "", "", "| a |"], 5)).toBeUndefined();
    expect(tableTitleAbove(["| a |", "| b |"], 2)).toBeUndefined();
  });

  test("tables are titled, numbered, stripped of boilerplate rows and recorded once", () => {
    const table = "| Option | Cost |\n| --- | --- |\n| Build | $2M |\n| Buy | $1M |";
    const text = [
      "### Options",
      table,
      "",
      table,
      "",
      "| a | b |",
      "| - | - |",
      "| Score unavailable | x |",
      "",
      "| Year | Cash |",
      "|---|---|",
      "| 1 | 10 |",
      "| phantom-subject | 0 |",
    ].join("\n");
    expect(extractPipeTables(text)).toEqual([
      {
        id: "table-1",
        title: "Options",
        headers: ["Option", "Cost"],
        rows: [
          ["Build", "$2M"],
          ["Buy", "$1M"],
        ],
      },
      { id: "table-2", title: "Table 2", headers: ["Year", "Cash"], rows: [["1", "10"]] },
    ]);
  });

  test("tables that differ after the sixth row are still one table", () => {
    const rows = Array.from({ length: 6 }, (_, i) => `| r${i} | ${i} |`).join("\n");
    const text = `| k | v |\n|---|---|\n${rows}\n| extra | 1 |\n\n| k | v |\n|---|---|\n${rows}\n| other | 2 |`;
    expect(extractPipeTables(text)).toHaveLength(1);
  });
});
