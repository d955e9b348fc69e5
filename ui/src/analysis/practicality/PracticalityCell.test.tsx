// The claim reference of a gate: a click opens it, the next click closes it, and focus
// from the keyboard shows it.
import { render, screen } from "@testing-library/react";
import userEvent from "@testing-library/user-event";
import { useState } from "react";
import { expect, test } from "vitest";
import type { PracticalityUnit } from "./board";
import { PracticalityCell } from "./PracticalityCell";

const UNIT: PracticalityUnit = {
  id: "g1",
  name: "Cash runway",
  rule: "At least 12 months of runway.",
  status: "complete",
  verdict: "pass",
  score: 82,
  justification: "",
  risks: [],
  challenges: [],
  mitigations: [],
  claim: { id: "s1", title: "Lease the corner unit", excerpt: "", contributingUnits: ["Porter"] },
  visualizationSpec: null,
  visualizationData: null,
};

function Cell() {
  const [expanded, setExpanded] = useState<string | null>(null);
  return (
    <>
      <button type="button">before</button>
      <PracticalityCell
        unit={UNIT}
        criticalityPercent={50}
        expandedKey={expanded}
        onExpand={setExpanded}
      />
    </>
  );
}

const claim = () => screen.getByRole("button", { name: "Lease the corner unit" });

test("one click opens the reference and the next click closes it", async () => {
  const user = userEvent.setup();
  render(<Cell />);
  await user.click(claim());
  expect(claim()).toHaveAttribute("aria-expanded", "true");
  expect(screen.getByText("Porter")).toBeInTheDocument();
  await user.click(claim());
  expect(claim()).toHaveAttribute("aria-expanded", "false");
  await user.click(claim());
  expect(claim()).toHaveAttribute("aria-expanded", "true");
});

test("keyboard focus shows the reference, and Enter closes it", async () => {
  const user = userEvent.setup();
  render(<Cell />);
  screen.getByRole("button", { name: "before" }).focus();
  await user.tab(); // the cell itself
  await user.tab();
  expect(claim()).toHaveFocus();
  expect(claim()).toHaveAttribute("aria-expanded", "true");
  await user.keyboard("{Enter}");
  expect(claim()).toHaveAttribute("aria-expanded", "false");
});
