import { createRef } from "react";
import { cleanup, fireEvent, render, screen } from "@testing-library/react";
import { afterEach, describe, expect, test, vi } from "vitest";
import { Button, Card, Panel, Select, TextInput, Toggle } from "./index";

afterEach(cleanup);

describe("kit components carry their fixed attributes and pass the rest through", () => {
  test("Button defaults to a secondary plain button", () => {
    const ref = createRef<HTMLButtonElement>();
    render(
      <form>
        <Button ref={ref} className="extra more" aria-describedby="d" title="t">
          Go
        </Button>
      </form>,
    );
    const button = screen.getByTestId("Button");
    expect(ref.current).toBe(button);
    expect(button.tagName).toBe("BUTTON");
    expect(button).toHaveAttribute("type", "button");
    expect(button).toHaveAttribute("data-variant", "secondary");
    expect(button).toHaveAttribute("aria-describedby", "d");
    expect(button).toHaveAttribute("title", "t");
    expect(button.className).toBe("ui-button extra more");
  });

  test("Button keeps a given type and variant", () => {
    render(
      <Button type="submit" variant="primary">
        Send
      </Button>,
    );
    const button = screen.getByRole("button", { name: "Send" });
    expect(button).toHaveAttribute("type", "submit");
    expect(button).toHaveAttribute("data-variant", "primary");
  });

  test("a kit Button inside a form does not submit it", () => {
    const onSubmit = vi.fn((event: { preventDefault(): void }) => event.preventDefault());
    render(
      <form onSubmit={onSubmit}>
        <Button>Plain</Button>
      </form>,
    );
    fireEvent.click(screen.getByRole("button", { name: "Plain" }));
    expect(onSubmit).not.toHaveBeenCalled();
  });

  test("Card has its variant and class", () => {
    const ref = createRef<HTMLDivElement>();
    render(<Card ref={ref} variant="inset" className="x" id="c" />);
    const card = screen.getByTestId("Card");
    expect(ref.current).toBe(card);
    expect(card).toHaveAttribute("data-variant", "inset");
    expect(card).toHaveAttribute("id", "c");
    expect(card.className).toBe("ui-card x");
  });

  test("Card defaults to the default variant", () => {
    render(<Card />);
    expect(screen.getByTestId("Card")).toHaveAttribute("data-variant", "default");
  });

  test.each(["theory", "connectivity", "practicality"] as const)(
    "Panel with intent %s declares its network",
    (intent) => {
      render(<Panel intent={intent} aria-label="Stage" />);
      const panel = screen.getByTestId("Panel");
      expect(panel).toHaveAttribute("data-network", intent);
      expect(panel).toHaveAttribute("aria-label", "Stage");
      expect(panel.className).toBe("ui-panel");
    },
  );

  test("Panel without intent has no network attribute", () => {
    const ref = createRef<HTMLDivElement>();
    render(<Panel ref={ref} className="theory-stage is-active" />);
    const panel = screen.getByTestId("Panel");
    expect(ref.current).toBe(panel);
    expect(panel).not.toHaveAttribute("data-network");
    expect(panel.className).toBe("ui-panel theory-stage is-active");
  });

  test("TextInput is a text field unless a type is given", () => {
    const ref = createRef<HTMLInputElement>();
    render(
      <>
        <TextInput ref={ref} placeholder="Name" className="wide" />
        <TextInput type="password" placeholder="Secret" />
      </>,
    );
    const [plain, secret] = screen.getAllByTestId("TextInput");
    expect(ref.current).toBe(plain);
    expect(plain).toHaveAttribute("type", "text");
    expect(plain.className).toBe("ui-text-input wide");
    expect(secret).toHaveAttribute("type", "password");
  });

  test("Select renders its options as children", () => {
    const ref = createRef<HTMLSelectElement>();
    const onChange = vi.fn();
    render(
      <Select ref={ref} aria-label="Pick" defaultValue="b" onChange={onChange}>
        <option value="a">A</option>
        <option value="b">B</option>
      </Select>,
    );
    const select = screen.getByTestId("Select");
    expect(ref.current).toBe(select);
    expect(select.className).toBe("ui-select");
    expect(select).toHaveValue("b");
    fireEvent.change(select, { target: { value: "a" } });
    expect(onChange).toHaveBeenCalledTimes(1);
  });
});

describe("Toggle", () => {
  test("is a labelled switch reflecting checked", () => {
    const ref = createRef<HTMLButtonElement>();
    render(<Toggle ref={ref} checked label="Dynamic density mode" className="x" />);
    const toggle = screen.getByRole("switch", { name: "Dynamic density mode" });
    expect(ref.current).toBe(toggle);
    expect(toggle).toHaveAttribute("type", "button");
    expect(toggle).toHaveAttribute("aria-checked", "true");
    expect(toggle).toHaveAttribute("data-checked", "true");
    expect(toggle).toHaveAttribute("data-testid", "Toggle");
    expect(toggle.className).toBe("ui-toggle x");
  });

  test.each([
    [true, false],
    [false, true],
  ])("a click on checked=%s reports %s and holds no state", (checked, reported) => {
    const onChange = vi.fn();
    render(<Toggle checked={checked} label="T" onChange={onChange} />);
    const toggle = screen.getByRole("switch");
    fireEvent.click(toggle);
    expect(onChange).toHaveBeenCalledExactlyOnceWith(reported);
    expect(toggle).toHaveAttribute("aria-checked", String(checked));
  });

  test("the click handler runs first; cancelling its default skips the change", () => {
    const calls: string[] = [];
    const onChange = vi.fn(() => calls.push("change"));
    const { rerender } = render(
      <Toggle
        checked={false}
        label="T"
        onClick={(event) => {
          calls.push("click");
          event.preventDefault();
        }}
        onChange={onChange}
      />,
    );
    fireEvent.click(screen.getByRole("switch"));
    expect(calls).toEqual(["click"]);
    expect(onChange).not.toHaveBeenCalled();

    rerender(
      <Toggle checked={false} label="T" onClick={() => calls.push("click")} onChange={onChange} />,
    );
    fireEvent.click(screen.getByRole("switch"));
    expect(calls).toEqual(["click", "click", "change"]);
    expect(onChange).toHaveBeenCalledWith(true);
  });
});
