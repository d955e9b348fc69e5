import { afterEach, describe, expect, it, vi } from "vitest";
import {
  downloadDashboardHtml,
  exportDashboardPdf,
  HTML_NOT_READY,
  PDF_NOT_READY,
  PRINT_FRAME_TITLE,
} from "./exportDashboard";
import { waitForExportReady } from "./waitForExportReady";

afterEach(() => {
  document.body.innerHTML = "";
  vi.useRealTimers();
});

describe("exports without a dashboard", () => {
  it("fail at once with the not-ready texts and create no frame", async () => {
    await expect(exportDashboardPdf({ title: "x" })).rejects.toThrow(PDF_NOT_READY);
    expect(document.querySelector(`iframe[title="${PRINT_FRAME_TITLE}"]`)).toBeNull();
    expect(() => downloadDashboardHtml({ title: "x" })).toThrow(HTML_NOT_READY);
  });
});

describe("downloadDashboardHtml", () => {
  it("saves the export document under the title's slug", async () => {
    document.body.innerHTML =
      '<article class="response-dashboard" data-response-dashboard><details><summary>S</summary>body</details></article>';
    const saved: { name: string; blob: Blob }[] = [];
    vi.spyOn(URL, "createObjectURL").mockImplementation((blob) => {
      saved.push({ name: "", blob: blob as Blob });
      return "blob:test";
    });
    vi.spyOn(URL, "revokeObjectURL").mockImplementation(() => {});
    vi.spyOn(HTMLAnchorElement.prototype, "click").mockImplementation(function (
      this: HTMLAnchorElement,
    ) {
      saved[saved.length - 1].name = this.download;
    });
    downloadDashboardHtml({ title: "Open a <Bakery>?" });
    expect(saved).toHaveLength(1);
    expect(saved[0].name).toBe("open-a-bakery.html");
    expect(saved[0].blob.type).toBe("text/html;charset=utf-8");
    const text = await saved[0].blob.text();
    expect(text).toContain("<title>Open a Bakery?</title>");
    expect(text).toMatch(/<details open="">/);
    expect(document.querySelector("a")).toBeNull();
  });
});

describe("waitForExportReady", () => {
  it("goes on after the time-out when fonts never report ready", async () => {
    vi.useFakeTimers();
    const doc = document.implementation.createHTMLDocument("x");
    Object.defineProperty(doc, "fonts", { value: { ready: new Promise(() => {}) } });
    let done = false;
    void waitForExportReady(doc, 12000).then(() => (done = true));
    await vi.advanceTimersByTimeAsync(11999);
    expect(done).toBe(false);
    await vi.advanceTimersByTimeAsync(1);
    expect(done).toBe(true);
  });

  it("waits for a style sheet link until it loads", async () => {
    const doc = document.implementation.createHTMLDocument("x");
    const link = doc.createElement("link");
    link.rel = "stylesheet";
    doc.head.append(link);
    let done = false;
    void waitForExportReady(doc, 60000).then(() => (done = true));
    await new Promise((resolve) => setTimeout(resolve, 20));
    expect(done).toBe(false);
    link.dispatchEvent(new Event("load"));
    await new Promise((resolve) => setTimeout(resolve, 20));
    expect(done).toBe(true);
  });
});
