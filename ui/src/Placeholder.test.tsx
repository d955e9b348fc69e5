import { render, screen } from "@testing-library/react";
import { expect, test } from "vitest";
import { Placeholder } from "./Placeholder";

test("placeholder names the product", () => {
  render(<Placeholder />);
  expect(screen.getByRole("heading", { name: "Sagewell Client" })).toBeInTheDocument();
});
