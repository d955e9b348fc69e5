// The run setup's advanced controls, driven through their accessible names.

import { fireEvent, render, screen } from "@testing-library/react";
import userEvent from "@testing-library/user-event";
import { useState } from "react";
import { expect, test, vi } from "vitest";
import type { Agent } from "../server/apiClient";
import { AdvancedPanel } from "./AdvancedPanel";
import { DecisionBrief } from "./DecisionBrief";
import {
  automaticValues,
  canStart,
  DEFAULT_DENSITY_BOUNDS,
  defaultInputs,
  effectiveValues,
  type AnalysisInputs,
} from "./runInputs";

vi.setConfig({ testTimeout: 20_000 });

const AGENTS: Agent[] = [
  { id: "t1", name: "Porter's Five Forces", network_type: "theory", knowledge_base_ids: [] },
  { id: "p1", name: "Finance gate", network_type: "practicality", knowledge_base_ids: [] },
];

function Harness({ initial = {} }: { initial?: Partial<AnalysisInputs> }) {
  const [inputs, setInputs] = useState<AnalysisInputs>({ ...defaultInputs(), ...initial });
  const change = (patch: Partial<AnalysisInputs>) => setInputs((c) => ({ ...c, ...patch }));
  const theory = AGENTS.filter((a) => a.network_type === "theory");
  const practicality = AGENTS.filter((a) => a.network_type === "practicality");
  const ready = canStart(inputs, true, ["t1"]);
  return (
    <>
      <DecisionBrief
        problemStatement={inputs.problemStatement}
        onProblemStatementChange={(problemStatement) => change({ problemStatement })}
        contextItemCount={1}
        contextOpen={false}
        onToggleContext={() => undefined}
        canStart={ready}
        onStart={() => change({ problemStatement: "STARTED" })}
      />
      <AdvancedPanel
        inputs={inputs}
        onInputsChange={change}
        automatic={automaticValues(inputs.mode, inputs.effort, null, DEFAULT_DENSITY_BOUNDS)}
        effective={effectiveValues(inputs, null, DEFAULT_DENSITY_BOUNDS)}
        bounds={DEFAULT_DENSITY_BOUNDS}
        theoryAgents={theory}
        practicalityAgents={practicality}
        theorySummary={null}
        theoryAgentCount={1}
        practicalityAgentCount={1}
        savedDataCount={2}
        connection="connected"
      />
    </>
  );
}

test("a parameter switched to manual starts at its automatic value and ignores typed numbers out of range", () => {
  render(<Harness />);
  expect(screen.getByText("60/100")).toBeInTheDocument();
  expect(screen.queryByRole("slider", { name: "Validation threshold" })).toBeNull();
  fireEvent.click(screen.getByRole("button", { name: "Validation threshold: Auto" }));
  const slider = screen.getByRole("slider", { name: "Validation threshold" });
  expect(slider).toHaveValue("60");
  const field = screen.getByRole("spinbutton", { name: "Validation threshold value" });
  for (const typed of ["0", "101"]) {
    fireEvent.change(field, { target: { value: typed } });
    expect(slider).toHaveValue("60");
  }
  fireEvent.change(field, { target: { value: "75" } });
  expect(screen.getByText("75/100")).toBeInTheDocument();
});

test("a typed density is taken as typed, and brought into its bounds when the field is left or Enter is pressed", async () => {
  const user = userEvent.setup();
  render(<Harness initial={{ mode: "full" }} />);
  fireEvent.click(screen.getByRole("button", { name: "Knowledge density: Auto" }));
  const field = screen.getByRole("spinbutton", { name: "Knowledge density value" });
  const slider = screen.getByRole("slider", { name: "Knowledge density" });
  const cases: [string, string, string][] = [
    // typed, what the slider holds, the field once left with Tab or Enter; a number in range
    // on the way ("6000" of "60000") is taken while typing
    ["9500", "9500", "9500"],
    ["60000", "6000", "50000"],
    ["7", "50000", "1000"],
    ["", "1000", "1000"],
  ];
  for (const [index, [typed, whileTyping, settled]] of cases.entries()) {
    await user.clear(field);
    if (typed) await user.type(field, typed);
    expect(field).toHaveValue(typed === "" ? null : Number(typed));
    expect(slider).toHaveValue(whileTyping);
    if (index % 2 === 0) await user.tab();
    else await user.keyboard("{Enter}");
    expect(field).toHaveValue(Number(settled));
    expect(slider).toHaveValue(settled);
    field.focus();
  }
});

test("the Enter that confirms an input method's composition does not start the analysis", () => {
  render(<Harness initial={{ problemStatement: "市場に参入すべきか" }} />);
  const brief = screen.getByRole("textbox", { name: "Decision brief" });
  expect(fireEvent.keyDown(brief, { key: "Enter", isComposing: true })).toBe(true);
  expect(fireEvent.keyDown(brief, { key: "Enter", keyCode: 229 })).toBe(true);
  expect(brief).toHaveValue("市場に参入すべきか");
  expect(fireEvent.keyDown(brief, { key: "Enter" })).toBe(false);
  expect(brief).toHaveValue("STARTED");
});

test("relevance shows as a percentage and its slider sets a fraction", () => {
  render(<Harness initial={{ effort: "high" }} />);
  expect(screen.getByText("60%")).toBeInTheDocument();
  fireEvent.click(screen.getByRole("button", { name: "Framework relevance: Auto" }));
  fireEvent.change(screen.getByRole("slider", { name: "Framework relevance" }), {
    target: { value: "35" },
  });
  expect(screen.getByText("35%")).toBeInTheDocument();
});

test("hand-picked coverage: Enter breaks the line until a unit or decision type is chosen", () => {
  render(<Harness initial={{ problemStatement: "Enter Spain?" }} />);
  const brief = screen.getByRole("textbox", { name: "Decision brief" });
  expect(screen.getByText("Ready")).toHaveClass("readiness-chip", "ready");
  fireEvent.click(screen.getByRole("button", { name: "Dynamic density mode" }));
  expect(screen.getByRole("button", { name: "Dynamic density mode" })).toHaveAttribute(
    "aria-pressed",
    "false",
  );
  expect(screen.queryByText(/tokens$/)).toBeNull();
  expect(screen.getByText("Draft")).toHaveClass("readiness-chip", "idle");
  expect(screen.getByRole("button", { name: "Start analysis" })).toBeDisabled();
  expect(fireEvent.keyDown(brief, { key: "Enter" })).toBe(true);
  fireEvent.change(screen.getByRole("combobox", { name: "Decision type" }), {
    target: { value: "pricing" },
  });
  expect(screen.getByText("Ready")).toBeInTheDocument();
  expect(fireEvent.keyDown(brief, { key: "Enter", shiftKey: true })).toBe(true);
  expect(fireEvent.keyDown(brief, { key: "Enter" })).toBe(false);
  expect(brief).toHaveValue("STARTED");
});

test("theory units appear with hand-picked coverage and ticking selects them", () => {
  render(<Harness initial={{ problemStatement: "Enter Spain?", automaticCoverage: false }} />);
  expect(screen.getByText("Draft")).toBeInTheDocument();
  fireEvent.click(screen.getByRole("checkbox", { name: "Porter's Five Forces" }));
  expect(screen.getByText("Ready")).toBeInTheDocument();
  expect(screen.getByRole("checkbox", { name: "Finance gate" })).not.toBeChecked();
  expect(screen.getByText("Saved data").nextSibling).toHaveTextContent("2");
  expect(screen.getByText("online")).toBeInTheDocument();
});
