import { act, cleanup, render, screen } from "@testing-library/react";
import { afterEach, expect, test, vi } from "vitest";
import { LOGIN_TRANSITION_MS, LoginTransition } from "./LoginTransition";

afterEach(() => {
  cleanup();
  vi.useRealTimers();
});

test("the overlay turns active on the first frame and onDone runs once after 2200 ms", () => {
  vi.useFakeTimers();
  const first = vi.fn();
  const latest = vi.fn();
  const { container, rerender } = render(<LoginTransition username="alice" onDone={first} />);
  const overlay = container.querySelector(".login-fade-overlay")!;
  expect(overlay).not.toHaveClass("active");
  act(() => vi.advanceTimersToNextFrame());
  expect(overlay).toHaveClass("active");

  act(() => vi.advanceTimersByTime(1000));
  rerender(<LoginTransition username="alice" onDone={latest} />);
  act(() => vi.advanceTimersByTime(LOGIN_TRANSITION_MS - 1000 - 20));
  expect(latest).not.toHaveBeenCalled();
  act(() => vi.advanceTimersByTime(20));
  expect(first).not.toHaveBeenCalled();
  expect(latest).toHaveBeenCalledTimes(1);
  act(() => vi.advanceTimersByTime(10000));
  expect(latest).toHaveBeenCalledTimes(1);
});

test("shows the user name read-only over the lifted splash", () => {
  const { container } = render(<LoginTransition username="alice" onDone={() => undefined} />);
  expect(screen.getByLabelText("Username")).toHaveValue("alice");
  expect(screen.getByLabelText("Username")).toHaveAttribute("readonly");
  expect(container.querySelector(".login-splash-wrapper")).toHaveClass("lifted");
  expect(container.querySelector(".login-form-wrapper")).toHaveClass("visible");
  expect(screen.queryByLabelText("Password")).toBeNull();
});

test("leaving early cancels the call", () => {
  vi.useFakeTimers();
  const onDone = vi.fn();
  const { unmount } = render(<LoginTransition username="a" onDone={onDone} />);
  act(() => vi.advanceTimersByTime(2000));
  unmount();
  act(() => vi.advanceTimersByTime(5000));
  expect(onDone).not.toHaveBeenCalled();
  expect(vi.getTimerCount()).toBe(0);
});
