import { fireEvent, render, screen } from "@testing-library/react";
import { useState } from "react";
import { describe, expect, it, vi } from "vitest";
import { normalizeAnalysisResult, type AnalysisResult } from "../analysis/result";
import { ResultDialog, type ResultDialogState } from "./ResultDialog";

const SCORED = {
  title: "Open the shop",
  content: "Lease the corner unit.",
  status: "approved",
  average_feasibility: 84,
  feasibility_scores: [{ score: 84, risks: [], mitigations: [] }],
};

function Harness({
  output,
  initial = {},
  onClose = () => {},
  problemStatement = "Open a second bakery?",
}: {
  output: Record<string, unknown>;
  initial?: Partial<ResultDialogState>;
  onClose?: () => void;
  problemStatement?: string;
}) {
  const [state, setState] = useState<ResultDialogState>({
    runDetailsOpen: false,
    pdfBusy: false,
    pdfError: null,
    ...initial,
  });
  const result: AnalysisResult = normalizeAnalysisResult(output);
  return (
    <ResultDialog
      result={result}
      lastRequest={null}
      inputs={{ problemStatement, mode: "full", useCaseProfile: "", decisionType: "retail" }}
      state={state}
      onStateChange={(change) => setState((current) => ({ ...current, ...change }))}
      onClose={onClose}
    />
  );
}

describe("ResultDialog", () => {
  it("closes by Escape, the close button, New Analysis and a click outside, not inside", () => {
    const onClose = vi.fn();
    const { container } = render(
      <Harness output={{ id: "a1", recommendations: [SCORED] }} onClose={onClose} />,
    );
    fireEvent.keyDown(window, { key: "Escape" });
    fireEvent.click(screen.getByRole("button", { name: "Close" }));
    fireEvent.click(screen.getByRole("button", { name: "New Analysis" }));
    fireEvent.click(screen.getByRole("dialog"));
    expect(onClose).toHaveBeenCalledTimes(3);
    fireEvent.click(container.querySelector(".output-overlay")!);
    expect(onClose).toHaveBeenCalledTimes(4);
    expect(screen.getByText("Analysis Complete")).toBeInTheDocument();
    expect(screen.getByText("Deep analysis")).toBeInTheDocument();
    expect(screen.getByText("retail")).toBeInTheDocument();
  });

  it("disables Download PDF without an id or while a blocker holds, naming the reason", () => {
    const { unmount } = render(<Harness output={{ recommendations: [SCORED] }} />);
    const pdf = screen.getByRole("button", { name: "Download PDF" });
    expect(pdf).toBeDisabled();
    expect(pdf).toHaveAttribute("title", "Download or save the visible dashboard as a PDF");
    unmount();
    render(
      <Harness output={{ id: "a1", recommendations: [{ ...SCORED, feasibility_scores: [] }] }} />,
    );
    expect(screen.getByRole("button", { name: "Download PDF" })).toHaveAttribute(
      "title",
      'Report cannot be downloaded until validation completes for "Open the shop". Per-unit feasibility scores are missing.',
    );
    expect(screen.queryByText("Download Markdown")).toBeNull();
  });

  it("offers the fallbacks and a support link under a PDF error", () => {
    const { unmount } = render(
      <Harness
        output={{ id: "a1", recommendations: [SCORED] }}
        initial={{ pdfError: "Export failed. Support code: ABC-123" }}
      />,
    );
    expect(screen.getByRole("alert")).toHaveTextContent("Export failed. Support code: ABC-123");
    for (const name of ["Retry PDF", "Download HTML", "Download Markdown"]) {
      expect(screen.getByRole("button", { name })).toBeInTheDocument();
    }
    expect(screen.getByRole("link", { name: "Contact support" }).getAttribute("href")).toMatch(
      /^mailto:.*ABC-123/,
    );
    unmount();
    render(
      <Harness
        output={{ id: "a1", recommendations: [SCORED] }}
        initial={{ pdfError: "Export failed." }}
      />,
    );
    expect(screen.queryByRole("link", { name: "Contact support" })).toBeNull();
  });

  it("a failed PDF export shows its message with the fallback note", async () => {
    // No dashboard is laid out in jsdom's print frame path: the export fails with the environment text.
    render(<Harness output={{ id: "a1", recommendations: [SCORED] }} />);
    document.querySelector("[data-response-dashboard]")!.remove();
    fireEvent.click(screen.getByRole("button", { name: "Download PDF" }));
    expect(await screen.findByRole("alert")).toHaveTextContent(
      "The report dashboard is not ready yet. Wait until the response is visible, then try Download PDF again. You can retry or use the HTML/Markdown fallback below.",
    );
    expect(screen.getByRole("button", { name: "Download PDF" })).not.toBeDisabled();
  });

  it("saves the Markdown file with the prompt and the response", async () => {
    let saved: Blob | undefined;
    let name = "";
    vi.spyOn(URL, "createObjectURL").mockImplementation((blob) => {
      saved = blob as Blob;
      return "blob:test";
    });
    vi.spyOn(URL, "revokeObjectURL").mockImplementation(() => {});
    vi.spyOn(HTMLAnchorElement.prototype, "click").mockImplementation(function (
      this: HTMLAnchorElement,
    ) {
      name = this.download;
    });
    render(
      <Harness
        output={{ id: "a1", recommendations: [SCORED] }}
        initial={{ pdfError: "x" }}
        problemStatement="  ?!  "
      />,
    );
    fireEvent.click(screen.getByRole("button", { name: "Download Markdown" }));
    expect(name).toBe("sagewell-response.md");
    expect(saved?.type).toBe("text/markdown;charset=utf-8");
    expect(await saved!.text()).toBe(
      "# ?!\n\n## Prompt\n?!\n\n## Response\n## Recommendations\n\n### Open the shop\n\nLease the corner unit.",
    );
  });

  it("shows run details only with an audit trail", () => {
    const { unmount } = render(<Harness output={{ id: "a1", recommendations: [SCORED] }} />);
    expect(screen.queryByRole("button", { name: "Show run details" })).toBeNull();
    unmount();
    render(
      <Harness
        output={{
          id: "a1",
          recommendations: [SCORED],
          debate_rounds: 2,
          audit_trail: [
            {
              event_type: "dynamic_units_created",
              details: { category_distribution: { finance: ["u1"] } },
            },
            { event_type: "error", details: { error: "timeout" } },
          ],
        }}
      />,
    );
    fireEvent.click(screen.getByRole("button", { name: "Show run details" }));
    expect(screen.getByText("Category Distribution")).toBeInTheDocument();
    expect(screen.getByText("finance — u1")).toBeInTheDocument();
    expect(screen.getByText("Audit events").nextSibling).toHaveTextContent("2");
    expect(screen.getByText("timeout")).toHaveClass("run-details-error");
    fireEvent.click(screen.getByRole("button", { name: "Hide run details" }));
    expect(screen.queryByText("Category Distribution")).toBeNull();
  });
});
