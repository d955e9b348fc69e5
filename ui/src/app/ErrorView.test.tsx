import { cleanup, fireEvent, render, screen } from "@testing-library/react";
import { afterEach, expect, test, vi } from "vitest";
import { ErrorView, needsFrameworkHint } from "./ErrorView";

afterEach(cleanup);

test.each([
  ["No theory frameworks are available.", true],
  ["Knowledge DENSITY too low", true],
  ["Density bounds missing", true],
  ["[practicality] Theory gate failed", true],
  ["Cannot start analysis because the Sagewell server is unreachable.", false],
  ["", false],
])("%j needs the hint: %s", (text, expected) => {
  expect(needsFrameworkHint(text)).toBe(expected);
});

test("shows the text, the hint and a way back", () => {
  const onReturn = vi.fn();
  const { container } = render(<ErrorView errorText="Density mode failed" onReturn={onReturn} />);
  expect(container.querySelector(".error-view")).toHaveTextContent("Density mode failed");
  expect(screen.getByText(/^Hint: Ensure theory frameworks are uploaded/)).toBeInTheDocument();
  fireEvent.click(screen.getByRole("button", { name: "Return to Input" }));
  expect(onReturn).toHaveBeenCalledTimes(1);
});

test("no hint for other failures", () => {
  render(<ErrorView errorText="Stream connection failed" onReturn={() => undefined} />);
  expect(screen.queryByText(/^Hint:/)).toBeNull();
});
