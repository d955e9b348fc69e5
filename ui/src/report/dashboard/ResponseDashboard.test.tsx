import { fireEvent, render, screen, within } from "@testing-library/react";
import { describe, expect, it } from "vitest";
import { formatDuration, truncatePrompt } from "./format";
import { ResponseDashboard } from "./ResponseDashboard";
import { columnKind, columnWidth, financialTableKind, tableMinWidth } from "./tableLayout";

const panel = (title: string) =>
  screen.getByText(title, { selector: ".response-panel-title" }).closest("details")!;

describe("ResponseDashboard", () => {
  it("shows counts, empty states and the closed Visual Findings panel without blocks", () => {
    const { container } = render(
      <ResponseDashboard
        prompt="Open a second bakery?"
        recommendations={[
          { title: "Open it", content: "Lease the corner unit now.", average_feasibility: 79.6 },
        ]}
      />,
    );
    expect(
      container.querySelector("article.response-dashboard[data-response-dashboard]"),
    ).not.toBeNull();
    expect(within(panel("Recommendations")).getByText("1 extracted item")).toBeInTheDocument();
    const visuals = panel("Visual Findings");
    expect(visuals.open).toBe(false);
    expect(within(visuals).getByText("0 charts")).toBeInTheDocument();
    expect(
      within(visuals).getByText("No typed visual data was emitted for this response."),
    ).toBeInTheDocument();
    expect(panel("Supporting Detail").open).toBe(false);
    expect(panel("Scenario Analysis").open).toBe(false);
    expect(
      screen.getByText("No explicit risk matrix was detected in this response."),
    ).toBeInTheDocument();
    expect(
      screen.getByText("No financial table or numerical breakdown was detected."),
    ).toBeInTheDocument();
    const chip = container.querySelector(".dashboard-rec-score")!;
    expect(chip).toHaveTextContent("80/100");
    expect(chip).toHaveClass("medium");
  });

  it("bands scores by the unrounded value and shows the status without one", () => {
    const { container } = render(
      <ResponseDashboard
        prompt="p"
        recommendations={[
          { title: "A", content: "Lease the corner unit now.", average_feasibility: 80 },
          {
            title: "B",
            content: "Hire a second baker first.",
            validation_state: "validation_incomplete",
          },
          { title: "C", content: "Buy a second oven for the shop.", average_feasibility: 49.9 },
        ]}
      />,
    );
    const chips = [...container.querySelectorAll(".dashboard-rec-score")];
    expect(chips.map((chip) => [chip.textContent, chip.className])).toEqual([
      ["80/100", "dashboard-rec-score high"],
      ["validation incomplete", "dashboard-rec-score unknown"],
      ["50/100", "dashboard-rec-score low"],
    ]);
    expect(screen.queryByText("No recommendations were detected in this response.")).toBeNull();
  });

  it("lists tiles in order and leaves out empty ones", () => {
    const { container } = render(
      <ResponseDashboard
        prompt="p"
        durationMs={45000}
        metadata={[
          { label: "Status", value: "Done" },
          { label: "Empty", value: "" },
        ]}
      />,
    );
    const tiles = [...container.querySelectorAll(".response-dashboard-meta > div")].map(
      (tile) => tile.textContent,
    );
    expect(tiles).toEqual([
      "GeneratedCurrent session",
      "TypeAnalysis",
      "Duration45 sec",
      "StatusDone",
    ]);
    expect(screen.getByText("0 extracted items")).toBeInTheDocument();
    expect(
      screen.getByText("No recommendations were detected in this response."),
    ).toBeInTheDocument();
  });

  it("toggles a long prompt", () => {
    const prompt = `${"word ".repeat(119)}${"x".repeat(200)}`;
    render(<ResponseDashboard prompt={prompt} />);
    const toggle = screen.getByRole("button", { name: "Show full prompt" });
    expect(toggle).toHaveAttribute("aria-expanded", "false");
    expect(screen.getByRole("heading", { level: 2 }).textContent!.endsWith("...")).toBe(true);
    fireEvent.click(toggle);
    expect(screen.getByRole("button", { name: "Show less" })).toHaveAttribute(
      "aria-expanded",
      "true",
    );
    expect(screen.getByRole("heading", { level: 2 })).toHaveTextContent(prompt.trim());
  });

  it("draws a two-column risk table when no risk has a mitigation", () => {
    const { container } = render(
      <ResponseDashboard
        prompt="p"
        responseText="A high risk is that permits could delay the opening by months."
      />,
    );
    const headers = [...container.querySelectorAll(".response-risk-table th")].map(
      (th) => th.textContent,
    );
    expect(headers).toEqual(["Severity", "Risk"]);
    expect(container.querySelector(".risk-severity")).toHaveClass("high");
  });
});

describe("dashboard texts", () => {
  it.each([
    [600, "600 ms"],
    [45000, "45 sec"],
    [89400, "89 sec"],
    [89500, "2 min"],
    [0, null],
    [undefined, null],
    [Number.NaN, null],
  ])("formatDuration(%s)", (ms, text) => {
    expect(formatDuration(ms)).toBe(text);
  });

  it("cuts a long prompt at a late blank or punctuation, else at the limit", () => {
    expect(truncatePrompt("a".repeat(520), 520)).toEqual({
      text: "a".repeat(520),
      truncated: false,
    });
    const words = `${"abcd ".repeat(110)}tail`;
    const short = truncatePrompt(words, 520);
    expect(short.truncated).toBe(true);
    expect(short.text).toBe(`${"abcd ".repeat(104).trim()}...`);
    expect(truncatePrompt(`${"a".repeat(100)} ${"b".repeat(500)}`, 520).text).toBe(
      `${"a".repeat(100)} ${"b".repeat(419)}...`,
    );
  });

  it("sizes scenario and standard tables", () => {
    const headers = ["Scenario", "Monthly Sales", "DSCR", "Net Margin"];
    expect(financialTableKind(headers)).toBe("scenario");
    expect(headers.map((header) => columnWidth(header, columnKind(header)))).toEqual([
      180, 122, 82, 160,
    ]);
    expect(tableMinWidth(headers, "scenario")).toBe(544);
    expect(tableMinWidth(["Metric", "Value"], "standard")).toBe(256);
    expect(tableMinWidth(["a", "b", "c", "d", "e", "f"], "standard")).toBe(768);
    expect(financialTableKind(["Practicality Unit", "Score", "Key Risks"])).toBe("practicality");
  });
});
