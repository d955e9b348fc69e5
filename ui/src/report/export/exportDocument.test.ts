import { afterEach, describe, expect, it, vi } from "vitest";
import {
  buildExportDocument,
  cloneForExport,
  collectStyles,
  findVisibleDashboard,
  liftInlineStyles,
  PRINT_STYLE,
} from "./exportDocument";
import { reportFileSlug, reportTitle } from "./exportTitle";

afterEach(() => {
  document.head.innerHTML = "";
  document.body.innerHTML = "";
});

describe("reportTitle and reportFileSlug", () => {
  it.each([
    [undefined, "Sagewell report", "sagewell-report"],
    ["   ", "Sagewell report", "sagewell-report"],
    ["  Open\n a   bakery?  ", "Open a bakery?", "open-a-bakery"],
    ["x".repeat(200), `${"x".repeat(117)}...`, "x".repeat(72)],
    [
      `${"We are deciding whether to open ".repeat(4)}a second shop`,
      "We are deciding whether to open We are deciding whether to open We are deciding whether to open We are deciding...",
      "we-are-deciding-whether-to-open-we-are-deciding-whether-to-open-we-are",
    ],
  ])("%j", (title, expectedTitle, expectedSlug) => {
    expect(reportTitle(title)).toBe(expectedTitle);
    expect(reportFileSlug(reportTitle(title))).toBe(expectedSlug);
  });
});

describe("buildExportDocument", () => {
  it("removes markup characters from the title and carries the print rules", () => {
    const text = buildExportDocument({
      markup: '<article data-pdf-export="true">x</article>',
      styles: "<style>p { color: red; }</style>",
      title: 'A <b>"bold"</b> & plan',
      date: new Date(2026, 11, 15),
    });
    const lines = text.split("\n");
    expect(lines[0]).toBe("<!doctype html>");
    expect(lines[1]).toBe('<html lang="en">');
    expect(text).toContain("<title>A bbold/b  plan</title>");
    expect(text).toContain('<meta name="viewport" content="width=device-width, initial-scale=1">');
    expect(text).toContain("@page { size: letter; margin: 0.45in; }");
    expect(text).toContain(PRINT_STYLE);
    expect(text).toContain('<article data-pdf-export="true">x</article>');
    expect(text).not.toContain("\r");
  });

  it("names the report's language", () => {
    const text = buildExportDocument({ markup: "", styles: "", title: "t", lang: 'fr"><x' });
    expect(text.split("\n")[1]).toBe('<html lang="frx">');
  });

  it("gives every style element the page's nonce when there is one", () => {
    const text = buildExportDocument({
      markup: "",
      styles: "<style>p{}</style>",
      title: "t",
      nonce: "abc123",
    });
    expect(text.match(/<style nonce="abc123">/g)).toHaveLength(2);
  });
});

describe("the dashboard copy", () => {
  it("opens every disclosure of the copy and leaves the page alone", () => {
    document.body.innerHTML = `<article class="response-dashboard" data-response-dashboard>
      <details class="response-panel"><summary>A</summary><details class="response-visual-raw"><summary>Data table</summary></details></details>
      <details class="supporting-detail-section"><summary>B</summary></details></article>`;
    const dashboard = findVisibleDashboard() as HTMLElement;
    // jsdom lays nothing out: the last dashboard is taken when none is rendered.
    expect(dashboard).not.toBeNull();
    const copy = cloneForExport(dashboard);
    expect(copy.getAttribute("data-pdf-export")).toBe("true");
    expect([...copy.querySelectorAll("details")].every((details) => details.open)).toBe(true);
    expect([...dashboard.querySelectorAll("details")].some((details) => details.open)).toBe(false);
    expect(dashboard.hasAttribute("data-pdf-export")).toBe(false);
  });

  it("takes the last rendered dashboard, and a hidden one only when none is rendered", () => {
    document.body.innerHTML = `<div class="response-dashboard" id="a"></div><div class="response-dashboard" id="b"></div><div class="response-dashboard" id="c"></div>`;
    const rendered = new Set(["a", "b"]);
    vi.spyOn(Element.prototype, "getClientRects").mockImplementation(function (this: Element) {
      return (rendered.has(this.id) ? [{}] : []) as unknown as DOMRectList;
    });
    expect(findVisibleDashboard()?.id).toBe("b");
    rendered.clear();
    expect(findVisibleDashboard()?.id).toBe("c");
    document.body.innerHTML = "";
    expect(findVisibleDashboard()).toBeNull();
  });

  it("moves style attributes into rules", () => {
    const element = document.createElement("article");
    element.innerHTML =
      '<table style="min-width: 640px"></table><div style="width: 82px"></div><p style="">x</p>';
    const rules = liftInlineStyles(element);
    expect(element.querySelector("[style]")).toBeNull();
    expect(rules).toBe(
      '[data-export-style="1"] { min-width: 640px }\n[data-export-style="2"] { width: 82px }',
    );
    expect(element.querySelector("table")?.getAttribute("data-export-style")).toBe("1");
  });
});

describe("collectStyles", () => {
  it("inlines the rules of readable sheets", () => {
    document.head.innerHTML = "<style>.a { color: red; }</style><style>.b { margin: 0px; }</style>";
    expect(collectStyles()).toBe("<style>.a { color: red; }\n.b { margin: 0px; }</style>");
  });

  it("copies style and link elements when no rule could be read", () => {
    document.head.innerHTML = '<style></style><link rel="stylesheet" href="/y.css">';
    expect(collectStyles()).toMatch(
      /^<style><\/style>\n<link rel="stylesheet" href="http:\/\/localhost(:\d+)?\/y.css">$/,
    );
  });
});
