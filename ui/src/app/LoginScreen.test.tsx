import { useState } from "react";
import { act, cleanup, fireEvent, render, screen } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, test, vi } from "vitest";
import { API_URL_STORAGE_KEY, getApiBaseUrl, resetApiBaseUrl } from "../server/apiClient";
import { checkServerHealth, type ConnectionState } from "../server/connection";
import { reply, startTestServer, unusedPortUrl, type TestServer } from "../testing/httpServer";
import { settleIo, waitUntil } from "../testing/waitFor";
import { LoginScreen, SPLASH_LIFT_MS, type LoginScreenProps } from "./LoginScreen";
import {
  KEYRING_NOTICE_TEXT,
  leaveKeyringNotice,
  noteKeyringMissing,
  resetKeyringNotice,
} from "../server/keyringNotice";

/** Holds the two text fields the way the application root does. */
function Harness(
  props: Partial<LoginScreenProps> & { initialUser?: string; initialPassword?: string },
) {
  const [username, setUsername] = useState(props.initialUser ?? "");
  const [password, setPassword] = useState(props.initialPassword ?? "");
  return (
    <LoginScreen
      username={username}
      onUsernameChange={setUsername}
      password={password}
      onPasswordChange={setPassword}
      onSubmit={props.onSubmit ?? (() => undefined)}
      error={props.error ?? ""}
      isLoading={props.isLoading ?? false}
      connectionStatus={props.connectionStatus ?? "connected"}
      onServerUrlChange={props.onServerUrlChange ?? (() => undefined)}
      onCheckForUpdatesNow={props.onCheckForUpdatesNow ?? (() => undefined)}
      updateCheckLine={props.updateCheckLine ?? ""}
    />
  );
}

beforeEach(() => {
  window.localStorage.clear();
  resetApiBaseUrl();
});

afterEach(() => {
  cleanup();
  vi.useRealTimers();
});

describe("splash and reveal", () => {
  test("the splash lifts and the form shows after 1800 ms", () => {
    vi.useFakeTimers();
    const { container } = render(<Harness />);
    const splash = container.querySelector(".login-splash-wrapper")!;
    const form = container.querySelector(".login-form-wrapper")!;
    act(() => vi.advanceTimersByTime(SPLASH_LIFT_MS - 1));
    expect(splash).not.toHaveClass("lifted");
    expect(form).not.toHaveClass("visible");
    act(() => vi.advanceTimersByTime(1));
    expect(splash).toHaveClass("lifted");
    expect(form).toHaveClass("visible");
    expect(screen.getByAltText("Sagewell")).toHaveClass("login-logo");
  });

  test("leaving within 1.8 s never lifts and leaves no timer behind", () => {
    vi.useFakeTimers();
    const { unmount } = render(<Harness />);
    act(() => vi.advanceTimersByTime(1000));
    unmount();
    expect(vi.getTimerCount()).toBe(0);
  });

  test("the form is inert until revealed, then the username field has focus", () => {
    vi.useFakeTimers();
    const { container } = render(<Harness />);
    const form = container.querySelector(".login-form-wrapper")!;
    const username = screen.getByPlaceholderText("Enter your username");
    expect(form).toHaveAttribute("inert");
    expect(username).not.toHaveFocus();
    act(() => vi.advanceTimersByTime(SPLASH_LIFT_MS));
    expect(form).not.toHaveAttribute("inert");
    expect(username).toHaveFocus();
  });
});

describe("the form", () => {
  const submit = () => screen.getByRole("button", { name: /Enter|Verifying/ });

  test.each([
    ["", "secret", true],
    ["   ", "secret", true],
    ["alice", "", true],
    ["alice", "   ", false],
    [" alice ", "x", false],
  ])("username %j and password %j: disabled=%s", (user, password, disabled) => {
    render(<Harness initialUser={user} initialPassword={password} />);
    expect(submit()).toHaveProperty("disabled", disabled);
  });

  test("busy shows Verifying... and disables the button", () => {
    render(<Harness initialUser="a" initialPassword="b" isLoading />);
    expect(submit()).toHaveTextContent("Verifying...");
    expect(submit()).toBeDisabled();
  });

  test("submitting passes the trimmed Server URL field, also from Enter in a field", () => {
    window.localStorage.setItem(API_URL_STORAGE_KEY, "http://127.0.0.1:9/");
    const onSubmit = vi.fn();
    render(<Harness initialUser="alice" initialPassword="pw" onSubmit={onSubmit} />);
    fireEvent.click(submit());
    expect(onSubmit).toHaveBeenLastCalledWith(getApiBaseUrl());
    fireEvent.submit(screen.getByPlaceholderText("Enter your password"));
    expect(onSubmit).toHaveBeenCalledTimes(2);
  });

  test("a login error shows above the button", () => {
    render(<Harness error="API Error 401: invalid credentials" />);
    expect(screen.getByText("API Error 401: invalid credentials")).toHaveClass("login-error");
  });

  test.each<[ConnectionState, string]>([
    ["connected", "Server available"],
    ["connecting", "Checking server"],
    ["disconnected", "Cannot reach server"],
  ])("connection %s reads %j", (state, label) => {
    const { container } = render(<Harness connectionStatus={state} />);
    expect(screen.getByText(label)).toBeInTheDocument();
    expect(container.querySelector(".connection-dot")).toHaveClass(state);
  });
});

describe("a session the keyring cannot keep", () => {
  afterEach(() => resetKeyringNotice());

  test("one quiet line says so until the user has left the login screen once", () => {
    const { container, unmount } = render(<Harness />);
    expect(container.querySelector(".login-keyring-note")).toBeNull();
    act(() => noteKeyringMissing());
    expect(screen.getByText(KEYRING_NOTICE_TEXT)).toHaveClass("login-keyring-note");
    act(() => noteKeyringMissing());
    expect(container.querySelectorAll(".login-keyring-note")).toHaveLength(1);
    unmount();
    leaveKeyringNotice();
    const again = render(<Harness />);
    expect(again.container.querySelector(".login-keyring-note")).toBeNull();
  });
});

describe("server configuration panel", () => {
  function openPanel() {
    fireEvent.click(screen.getByRole("button", { name: "Configure" }));
    return screen.getByLabelText("Server URL");
  }

  test("Configure opens the panel with the current address and Hide closes it", () => {
    render(<Harness />);
    expect(openPanel()).toHaveValue(getApiBaseUrl());
    expect(screen.getByTitle("Server settings")).toHaveTextContent("Hide");
    fireEvent.click(screen.getByRole("button", { name: "Hide" }));
    expect(screen.queryByLabelText("Server URL")).toBeNull();
  });

  test.each([
    ["   ", "URL is required"],
    ["example.test:8787", "URL must start with http:// or https://"],
  ])("Connect with %j shows %j and changes nothing", (text, message) => {
    const onServerUrlChange = vi.fn();
    render(<Harness onServerUrlChange={onServerUrlChange} />);
    const field = openPanel();
    fireEvent.change(field, { target: { value: text } });
    fireEvent.click(screen.getByRole("button", { name: "Connect" }));
    expect(screen.getByText(message)).toHaveClass("login-error");
    expect(onServerUrlChange).not.toHaveBeenCalled();
    expect(window.localStorage.getItem(API_URL_STORAGE_KEY)).toBeNull();
  });

  test("Enter in the Server URL field runs Connect and does not submit the form", () => {
    const onSubmit = vi.fn();
    render(<Harness initialUser="alice" initialPassword="pw" onSubmit={onSubmit} />);
    const field = openPanel();
    fireEvent.change(field, { target: { value: "" } });
    fireEvent.keyDown(field, { key: "Enter" });
    expect(screen.getByText("URL is required")).toBeInTheDocument();
    expect(onSubmit).not.toHaveBeenCalled();
  });

  test("Reset is offered only while an address is stored, and restores the default", () => {
    const onServerUrlChange = vi.fn();
    const first = render(<Harness onServerUrlChange={onServerUrlChange} />);
    openPanel();
    expect(screen.queryByRole("button", { name: "Reset" })).toBeNull();
    first.unmount();

    window.localStorage.setItem(API_URL_STORAGE_KEY, "http://127.0.0.1:9");
    render(<Harness onServerUrlChange={onServerUrlChange} />);
    const field = openPanel();
    fireEvent.click(screen.getByRole("button", { name: "Reset" }));
    expect(window.localStorage.getItem(API_URL_STORAGE_KEY)).toBeNull();
    expect(field).toHaveValue(getApiBaseUrl());
    expect(onServerUrlChange).toHaveBeenCalledTimes(1);
    expect(screen.queryByRole("button", { name: "Reset" })).toBeNull();
  });

  test("Check updates only asks the application", () => {
    const onCheck = vi.fn();
    render(<Harness onCheckForUpdatesNow={onCheck} />);
    openPanel();
    fireEvent.click(screen.getByRole("button", { name: "Check updates" }));
    expect(onCheck).toHaveBeenCalledTimes(1);
  });

  test("the outcome of a check shows beside the button once it was pressed", () => {
    render(<Harness updateCheckLine="Up to date (v0.1.86)" />);
    openPanel();
    expect(screen.queryByText("Up to date (v0.1.86)")).toBeNull();
    fireEvent.click(screen.getByRole("button", { name: "Check updates" }));
    expect(screen.getByRole("status")).toHaveTextContent("Up to date (v0.1.86)");
  });
});

describe("Connect over HTTP", () => {
  let server: TestServer | undefined;
  afterEach(async () => {
    await server?.close();
    server = undefined;
  });

  test("an answering address is normalised, stored and activated; Reset appears", async () => {
    let answer: (() => void) | undefined;
    server = await startTestServer((_request, response) => {
      answer = () => reply(response, 200, { status: "ok", version: "test" });
    });
    const onServerUrlChange = vi.fn();
    render(<Harness onServerUrlChange={onServerUrlChange} />);
    fireEvent.click(screen.getByRole("button", { name: "Configure" }));
    const field = screen.getByLabelText("Server URL");
    fireEvent.change(field, { target: { value: ` ${server.url}// ` } });
    fireEvent.click(screen.getByRole("button", { name: "Connect" }));
    await waitUntil(() => answer !== undefined, "the probe");
    expect(screen.getByRole("button", { name: "Connecting..." })).toBeDisabled();
    expect(screen.getByRole("button", { name: "Check updates" })).toBeDisabled();
    await act(async () => {
      answer!();
      await waitUntil(() => onServerUrlChange.mock.calls.length > 0, "the change");
    });
    expect(field).toHaveValue(server.url);
    expect(getApiBaseUrl()).toBe(server.url);
    expect(window.localStorage.getItem(API_URL_STORAGE_KEY)).toBe(server.url);
    expect(screen.getByRole("button", { name: "Reset" })).toBeEnabled();
    expect(screen.getByRole("button", { name: "Connect" })).toBeEnabled();
  });

  test("hiding the panel keeps a running Connect, its error, and lets no second one start", async () => {
    let answer: (() => void) | undefined;
    server = await startTestServer((_request, response) => {
      answer = () => reply(response, 503, "maintenance");
    });
    render(<Harness />);
    fireEvent.click(screen.getByRole("button", { name: "Configure" }));
    fireEvent.change(screen.getByLabelText("Server URL"), { target: { value: server.url } });
    fireEvent.click(screen.getByRole("button", { name: "Connect" }));
    await waitUntil(() => answer !== undefined, "the probe");

    fireEvent.click(screen.getByRole("button", { name: "Hide" }));
    fireEvent.click(screen.getByRole("button", { name: "Configure" }));
    expect(screen.getByLabelText("Server URL")).toHaveValue(server.url);
    expect(screen.getByRole("button", { name: "Connecting..." })).toBeDisabled();
    fireEvent.keyDown(screen.getByLabelText("Server URL"), { key: "Enter" });

    await act(async () => {
      answer!();
      await settleIo();
    });
    expect(server.requests).toHaveLength(1);
    fireEvent.click(screen.getByRole("button", { name: "Hide" }));
    fireEvent.click(screen.getByRole("button", { name: "Configure" }));
    expect(screen.getByText(`Could not connect to ${server.url}`)).toHaveClass("login-error");
    expect(screen.getByRole("button", { name: "Connect" })).toBeEnabled();
  });

  test("Reset shows as soon as a sign-in stored the address, without reopening the panel", async () => {
    server = await startTestServer((_request, response) => reply(response, 200, { status: "ok" }));
    const { rerender } = render(<Harness />);
    fireEvent.click(screen.getByRole("button", { name: "Configure" }));
    expect(screen.queryByRole("button", { name: "Reset" })).toBeNull();
    // What a sign-in with the field filled does: the probe stores the address, and
    // the sign-in's busy state comes and goes.
    rerender(<Harness isLoading />);
    await act(async () => {
      await checkServerHealth({ candidateUrl: server!.url, persistSuccess: true });
    });
    rerender(<Harness isLoading={false} />);
    expect(screen.getByRole("button", { name: "Reset" })).toBeEnabled();
  });

  test("an address that does not answer is reported and nothing is stored", async () => {
    const url = await unusedPortUrl();
    const onServerUrlChange = vi.fn();
    render(<Harness onServerUrlChange={onServerUrlChange} />);
    fireEvent.click(screen.getByRole("button", { name: "Configure" }));
    fireEvent.change(screen.getByLabelText("Server URL"), { target: { value: url } });
    fireEvent.click(screen.getByRole("button", { name: "Connect" }));
    await screen.findByText(`Could not connect to ${url}`, undefined, { timeout: 6000 });
    expect(onServerUrlChange).not.toHaveBeenCalled();
    expect(window.localStorage.getItem(API_URL_STORAGE_KEY)).toBeNull();
    expect(screen.queryByRole("button", { name: "Reset" })).toBeNull();
  });
});
