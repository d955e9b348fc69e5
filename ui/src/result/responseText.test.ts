import { describe, expect, it } from "vitest";
import { normalizeAnalysisResult } from "../analysis/result";
import { composeResponseText, exportFileName, exportTitle, markdownDocument } from "./responseText";

describe("composeResponseText", () => {
  it("writes recommendations, then vetoed solutions, skipping empty parts", () => {
    const result = normalizeAnalysisResult({
      recommendations: [
        {
          title: "Open the second shop",
          content: "Lease the corner unit.",
          reasoning: "Demand is proven.",
          suggested_actions: [{ description: "Sign the lease" }, { description: "" }, {}],
        },
        { title: "Hire a baker", content: "" },
      ],
      vetoed_solutions: [{ title: "Buy the building", content: "Too much debt." }],
    });
    expect(composeResponseText(result)).toBe(
      [
        "## Recommendations",
        "### Open the second shop\n\nLease the corner unit.\n\nReasoning: Demand is proven.\n\nNext steps:\n- Sign the lease",
        "### Hire a baker",
        "## Vetoed Solutions",
        "### Buy the building\n\nToo much debt.",
      ].join("\n\n"),
    );
  });

  it("is empty without any item, and a vetoed-only result has only that heading", () => {
    expect(composeResponseText(normalizeAnalysisResult({}))).toBe("");
    const vetoedOnly = normalizeAnalysisResult({
      vetoed_solutions: [{ title: "X", content: "Y" }],
    });
    expect(composeResponseText(vetoedOnly)).toBe("## Vetoed Solutions\n\n### X\n\nY");
  });
});

describe("exportFileName and the Markdown file", () => {
  it.each([
    ["Should we open a 2nd Bakery?", "md", "should-we-open-a-2nd-bakery.md"],
    ["  ?!... ", "md", "sagewell-response.md"],
    ["Ünïcode café — plan", "html", "n-code-caf-plan.html"],
    ["a".repeat(100), "md", `${"a".repeat(72)}.md`],
  ])("%j gives %s", (title, extension, expected) => {
    expect(exportFileName(title, extension)).toBe(expected);
  });

  it("uses the default title for a blank brief and ends with the response heading when empty", () => {
    expect(exportTitle("   ")).toBe("Sagewell response");
    const title = exportTitle("  ?!  ");
    expect(title).toBe("?!");
    expect(exportFileName(title, "md")).toBe("sagewell-response.md");
    const text = markdownDocument(title, "  ?!  ", "");
    expect(text).toBe("# ?!\n\n## Prompt\n?!\n\n## Response\n");
    expect(text.split("\n").slice(-2)).toEqual(["## Response", ""]);
  });
});
