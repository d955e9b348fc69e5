// Typing in the decision brief draws the brief again, not the header or the panels beside
// it; those still follow every change they read.

import { fireEvent, render, screen } from "@testing-library/react";
import { useState } from "react";
import { expect, test, vi } from "vitest";
import { AdvancedPanel } from "../brief/AdvancedPanel";
import { defaultInputs, type AnalysisInputs } from "../brief/runInputs";
import { ContextPanel } from "../context/ContextPanel";
import { useClientContext } from "../context/useClientContext";
import { CurrentEventsPanel } from "../currentEvents/CurrentEventsPanel";
import { initialCatalogue } from "./catalogue";
import { MainHeader } from "./MainHeader";
import { MainScreen } from "./MainScreen";

vi.mock("../brief/AdvancedPanel", async (original) => {
  const module = await original<typeof import("../brief/AdvancedPanel")>();
  return { ...module, AdvancedPanel: vi.fn(module.AdvancedPanel) };
});
vi.mock("../context/ContextPanel", async (original) => {
  const module = await original<typeof import("../context/ContextPanel")>();
  return { ...module, ContextPanel: vi.fn(module.ContextPanel) };
});
vi.mock("../currentEvents/CurrentEventsPanel", async (original) => {
  const module = await original<typeof import("../currentEvents/CurrentEventsPanel")>();
  return { ...module, CurrentEventsPanel: vi.fn(module.CurrentEventsPanel) };
});
vi.mock("./MainHeader", async (original) => {
  const module = await original<typeof import("./MainHeader")>();
  return { ...module, MainHeader: vi.fn(module.MainHeader) };
});

const CATALOGUE = {
  ...initialCatalogue(),
  agents: [
    { id: "t1", name: "Porter's Five Forces", network_type: "theory", knowledge_base_ids: [] },
  ],
  clientId: "acme",
};

// The root hands the screen callbacks that keep their identity.
const nothing = () => undefined;

function Harness() {
  const [inputs, setInputs] = useState<AnalysisInputs>({
    ...defaultInputs(),
    advancedOpen: true,
    contextPanelOpen: true,
  });
  const contextActions = useClientContext({
    clientId: CATALOGUE.clientId,
    updateSavedData: () => undefined,
    updateScrapedSources: () => undefined,
  });
  const [change] = useState(
    () => (patch: Partial<AnalysisInputs>) => setInputs((current) => ({ ...current, ...patch })),
  );
  return (
    <MainScreen
      connection="connected"
      inputs={inputs}
      onInputsChange={change}
      catalogue={CATALOGUE}
      contextActions={contextActions}
      canStart={inputs.problemStatement.trim() !== ""}
      onStart={nothing}
      onHistory={nothing}
      onLogout={nothing}
      focusBrief={false}
      onBriefFocused={nothing}
    />
  );
}

test("keystrokes in the brief leave the header and the panels beside it undrawn", () => {
  render(<Harness />);
  const advancedRenders = vi.mocked(AdvancedPanel).mock.calls.length;
  const contextRenders = vi.mocked(ContextPanel).mock.calls.length;
  const eventsRenders = vi.mocked(CurrentEventsPanel).mock.calls.length;
  const headerRenders = vi.mocked(MainHeader).mock.calls.length;
  for (const renders of [advancedRenders, contextRenders, eventsRenders, headerRenders])
    expect(renders).toBeGreaterThan(0);

  const brief = screen.getByLabelText("Decision brief");
  for (const text of ["S", "Sh", "Should we expand?"])
    fireEvent.change(brief, { target: { value: text } });
  expect(brief).toHaveValue("Should we expand?");
  expect(screen.getByText("17 chars")).toBeInTheDocument();
  expect(screen.getByText("Ready")).toBeInTheDocument();
  expect(vi.mocked(AdvancedPanel).mock.calls.length).toBe(advancedRenders);
  expect(vi.mocked(ContextPanel).mock.calls.length).toBe(contextRenders);
  expect(vi.mocked(CurrentEventsPanel).mock.calls.length).toBe(eventsRenders);
  expect(vi.mocked(MainHeader).mock.calls.length).toBe(headerRenders);

  // Each panel still follows what it reads.
  fireEvent.change(screen.getByLabelText("Pasted context"), { target: { value: "Q3 numbers" } });
  expect(screen.getByLabelText("Pasted context")).toHaveValue("Q3 numbers");
  expect(vi.mocked(ContextPanel).mock.calls.length).toBeGreaterThan(contextRenders);
  expect(vi.mocked(AdvancedPanel).mock.calls.length).toBe(advancedRenders);
  fireEvent.click(screen.getByRole("button", { name: "Deep" }));
  expect(vi.mocked(AdvancedPanel).mock.calls.length).toBeGreaterThan(advancedRenders);
});

test("the History button carries its class names", () => {
  render(<Harness />);
  expect(screen.getByRole("button", { name: "History" })).toHaveClass(
    "btn",
    "btn-secondary",
    "header-history-btn",
  );
});
