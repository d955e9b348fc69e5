import { render, screen, within } from "@testing-library/react";
import { describe, expect, test } from "vitest";
import { RichText } from "./RichText";

const tableOf = (rows: number, headers = "| Option | Cost |") =>
  [
    headers,
    "| --- | --- |",
    ...Array.from({ length: rows }, (_, i) => `| r${i + 1} | ${i} |`),
  ].join("\n");

describe("RichText", () => {
  test.each(["", "   \n\n---\n"])(
    "text without blocks shows only the waiting line (%j)",
    (text) => {
      const { container } = render(<RichText text={text} />);
      expect(container.innerHTML).toBe(
        '<p class="rich-text-empty">Waiting for readable output...</p>',
      );
    },
  );

  test("draws headings, lists, paragraphs and inline marks", () => {
    const text =
      "# Big\n##### Small\nKEY RISKS: the **margin** and `cash` *now* [site](http://x.test)\n1. one\n- two";
    const { container } = render(<RichText text={text} />);
    const root = container.firstElementChild as HTMLElement;
    expect(root.className).toBe("rich-text");
    expect([...root.children].map((child) => child.tagName)).toEqual(["H4", "H5", "H4", "P", "OL"]);
    expect(root.querySelector("strong")?.textContent).toBe("margin");
    expect(root.querySelector("code")?.textContent).toBe("cash");
    expect(root.querySelector("em")?.textContent).toBe("now");
    expect(root.querySelector("p")?.textContent).toBe("the margin and cash now site");
    expect(screen.getAllByRole("listitem").map((item) => item.textContent)).toEqual(["one", "two"]);
  });

  test("compact mode adds its class", () => {
    const { container } = render(<RichText text="x" compact />);
    expect(container.firstElementChild?.className).toBe("rich-text is-compact");
  });

  test("a table of ten rows shows eight and '+2 rows'; with four allowed, four and '+6 rows'", () => {
    const { container, rerender } = render(<RichText text={tableOf(10)} />);
    expect(container.querySelectorAll("tbody tr")).toHaveLength(8);
    expect(container.querySelector(".rich-table-more")?.textContent).toBe("+2 rows");
    rerender(<RichText text={tableOf(10)} maxTableRows={4} />);
    expect(container.querySelectorAll("tbody tr")).toHaveLength(4);
    expect(container.querySelector(".rich-table-more")?.textContent).toBe("+6 rows");
    rerender(<RichText text={tableOf(3)} />);
    expect(container.querySelector(".rich-table-more")).toBeNull();
  });

  test("every body row has one cell per header: short rows are padded, long rows cut", () => {
    const text = "| a | b | c |\n| - | - | - |\n| 1 | 2 |\n| 1 | 2 | 3 | 4 |";
    const { container } = render(<RichText text={text} />);
    const rows = [...container.querySelectorAll("tbody tr")].map((row) =>
      [...row.children].map((cell) => cell.textContent),
    );
    expect(rows).toEqual([
      ["1", "2", ""],
      ["1", "2", "3"],
    ]);
    for (const header of container.querySelectorAll("th"))
      expect(header).toHaveAttribute("scope", "col");
  });

  test("a practicality table carries its kind, class and column group", () => {
    const text = tableOf(1, "| Practicality Unit | Score | Key Risks | Mitigations |");
    const { container } = render(<RichText text={text} />);
    const wrap = container.querySelector(".rich-table-wrap");
    expect(wrap).toHaveAttribute("data-table-kind", "practicality");
    expect(wrap?.querySelector("table")?.className).toBe("rich-table is-practicality-table");
    expect([...container.querySelectorAll("col")].map((col) => col.className)).toEqual([
      "rich-col-practicality-unit",
      "rich-col-score",
      "rich-col-risks",
      "rich-col-mitigations",
    ]);
  });

  test("a standard table has no column group", () => {
    const { container } = render(<RichText text={tableOf(1, "| Unit | Score | Risks |")} />);
    expect(container.querySelector(".rich-table-wrap")).toHaveAttribute(
      "data-table-kind",
      "standard",
    );
    expect(container.querySelector("colgroup")).toBeNull();
  });

  test("six blocks with maxBlocks 4 show four and the more line", () => {
    const text = "a\n\nb\n\nc\n\nd\n\ne\n\nf";
    const { container } = render(<RichText text={text} maxBlocks={4} />);
    const root = container.firstElementChild as HTMLElement;
    expect(within(root).getAllByText(/^[a-f]$/)).toHaveLength(4);
    expect(root.lastElementChild).toHaveClass("rich-text-more");
    expect(root.lastElementChild?.textContent).toBe("More detail available in the full unit.");
  });

  test("maxBlocks not below the block count shows no more line", () => {
    const { container } = render(<RichText text={"a\n\nb"} maxBlocks={2} />);
    expect(container.querySelector(".rich-text-more")).toBeNull();
  });
});
