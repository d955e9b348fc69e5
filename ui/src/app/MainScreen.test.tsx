// Typing in the decision brief draws the brief again, not the panels beside it; those
// still follow every change they read.

import { fireEvent, render, screen } from "@testing-library/react";
import { useState } from "react";
import { expect, test, vi } from "vitest";
import { AdvancedPanel } from "../brief/AdvancedPanel";
import { defaultInputs, type AnalysisInputs } from "../brief/runInputs";
import { ContextPanel } from "../context/ContextPanel";
import { useClientContext } from "../context/useClientContext";
import { initialCatalogue } from "./catalogue";
import { MainScreen } from "./MainScreen";

vi.mock("../brief/AdvancedPanel", async (original) => {
  const module = await original<typeof import("../brief/AdvancedPanel")>();
  return { ...module, AdvancedPanel: vi.fn(module.AdvancedPanel) };
});
vi.mock("../context/ContextPanel", async (original) => {
  const module = await original<typeof import("../context/ContextPanel")>();
  return { ...module, ContextPanel: vi.fn(module.ContextPanel) };
});

const CATALOGUE = {
  ...initialCatalogue(),
  agents: [
    { id: "t1", name: "Porter's Five Forces", network_type: "theory", knowledge_base_ids: [] },
  ],
  clientId: "acme",
};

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
      onStart={() => undefined}
      onHistory={() => undefined}
      onLogout={() => undefined}
    />
  );
}

test("keystrokes in the brief leave the advanced and context panels undrawn", () => {
  render(<Harness />);
  const advancedRenders = vi.mocked(AdvancedPanel).mock.calls.length;
  const contextRenders = vi.mocked(ContextPanel).mock.calls.length;
  expect(advancedRenders).toBeGreaterThan(0);
  expect(contextRenders).toBeGreaterThan(0);

  const brief = screen.getByLabelText("Decision brief");
  for (const text of ["S", "Sh", "Should we expand?"])
    fireEvent.change(brief, { target: { value: text } });
  expect(brief).toHaveValue("Should we expand?");
  expect(screen.getByText("17 chars")).toBeInTheDocument();
  expect(screen.getByText("Ready")).toBeInTheDocument();
  expect(vi.mocked(AdvancedPanel).mock.calls.length).toBe(advancedRenders);
  expect(vi.mocked(ContextPanel).mock.calls.length).toBe(contextRenders);

  // Each panel still follows what it reads.
  fireEvent.change(screen.getByLabelText("Pasted context"), { target: { value: "Q3 numbers" } });
  expect(screen.getByLabelText("Pasted context")).toHaveValue("Q3 numbers");
  expect(vi.mocked(ContextPanel).mock.calls.length).toBeGreaterThan(contextRenders);
  expect(vi.mocked(AdvancedPanel).mock.calls.length).toBe(advancedRenders);
  fireEvent.click(screen.getByRole("button", { name: "Deep" }));
  expect(vi.mocked(AdvancedPanel).mock.calls.length).toBeGreaterThan(advancedRenders);
});
