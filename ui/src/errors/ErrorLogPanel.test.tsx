import { act, fireEvent, render, screen, within } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import {
  addIncident,
  clearErrorLog,
  getErrorEntries,
  logError,
  type ErrorLogEntry,
} from "./errorLog";
import { ErrorLogPanel } from "./ErrorLogPanel";

beforeEach(() => {
  vi.spyOn(console, "error").mockImplementation(() => undefined);
  clearErrorLog();
});

afterEach(() => {
  vi.useRealTimers();
});

const rowToggles = () => document.querySelectorAll(".error-row-toggle");
const expandedRows = () => document.querySelectorAll('.error-row-toggle[aria-expanded="true"]');

function openPanel(onClose = vi.fn()) {
  render(<ErrorLogPanel onClose={onClose} />);
  return onClose;
}

/** Captures what the panel offers as a download: the file name and the text of the blob. */
function captureDownloads() {
  const files: { name: string; blob: Blob }[] = [];
  let lastBlob: Blob | null = null;
  Object.assign(URL, {
    createObjectURL: (blob: Blob) => {
      lastBlob = blob;
      return "blob:test";
    },
    revokeObjectURL: () => undefined,
  });
  vi.spyOn(HTMLAnchorElement.prototype, "click").mockImplementation(function (
    this: HTMLAnchorElement,
  ) {
    files.push({ name: this.download, blob: lastBlob! });
  });
  return files;
}

describe("error log panel", () => {
  it("lists entries newest first, counts what passes the filters, and follows the store live", () => {
    logError("first failure", { severity: "error", category: "api", url: "/history/12" });
    logError("second failure", { severity: "warning", category: "network" });
    openPanel();
    expect(screen.getByText("2 entries")).toBeInTheDocument();
    const messages = screen.getAllByText(/failure$/).map((node) => node.textContent);
    expect(messages).toEqual(["second failure", "first failure"]);

    fireEvent.change(screen.getByLabelText("Severity"), { target: { value: "error" } });
    expect(screen.getByText("1 entries")).toBeInTheDocument();
    expect(screen.queryByText("second failure")).toBeNull();

    fireEvent.change(screen.getByLabelText("Severity"), { target: { value: "" } });
    fireEvent.change(screen.getByPlaceholderText("Search errors..."), {
      target: { value: "HISTORY/1" },
    });
    expect(screen.getByText("first failure")).toBeInTheDocument();
    expect(screen.queryByText("second failure")).toBeNull();

    fireEvent.change(screen.getByPlaceholderText("Search errors..."), { target: { value: "" } });
    act(() => {
      logError("late failure", { severity: "critical" });
    });
    expect(screen.getAllByText(/failure$/)[0]).toHaveTextContent("late failure");
    expect(screen.getByText("3 entries")).toBeInTheDocument();

    act(() => clearErrorLog());
    expect(screen.getByText("No errors recorded")).toBeInTheDocument();
  });

  it("expands one row at a time with the present details, the response cut at 300 characters", () => {
    logError("with details", {
      severity: "error",
      category: "api",
      feature: "history",
      url: "http://server/history",
      method: "GET",
      statusCode: 502,
      responseBody: "x".repeat(400),
      stack: "Error: with details\n    at here",
    });
    logError("plain", { severity: "warning", category: "unknown" });
    openPanel();
    expect(rowToggles()).toHaveLength(2);

    fireEvent.click(screen.getByText("with details"));
    expect(screen.getByText("Feature:").parentElement).toHaveTextContent("Feature: history");
    expect(screen.getByText("URL:").parentElement).toHaveTextContent(
      "URL: GET http://server/history",
    );
    expect(screen.getByText("Status:").parentElement).toHaveTextContent("Status: 502");
    expect(screen.getByText("Response:").parentElement!.textContent).toBe(
      `Response: ${"x".repeat(300)}`,
    );
    expect(screen.queryByText("File:")).toBeNull();
    expect(screen.getByText(/at here/).tagName).toBe("PRE");

    fireEvent.click(screen.getByText("plain"));
    expect(screen.queryByText("Feature:")).toBeNull();
    expect(expandedRows()).toHaveLength(1);
    expect(expandedRows()[0]).toHaveTextContent("plain");
    fireEvent.click(screen.getByText("plain"));
    expect(expandedRows()).toHaveLength(0);
  });

  it("marks a copied row for 1.5 s; a later copy moves the marker and the first timer clears it", () => {
    vi.useFakeTimers();
    logError("one", { severity: "error" });
    logError("two", { severity: "error" });
    openPanel();
    const copyButtons = () => [...document.querySelectorAll(".error-copy")];
    fireEvent.click(copyButtons()[0]);
    expect(copyButtons().map((button) => button.textContent)).toEqual(["Copied", "Copy"]);
    expect(expandedRows()).toHaveLength(0);
    act(() => void vi.advanceTimersByTime(1000));
    fireEvent.click(copyButtons()[1]);
    expect(copyButtons().map((button) => button.textContent)).toEqual(["Copy", "Copied"]);
    act(() => void vi.advanceTimersByTime(500));
    expect(copyButtons().map((button) => button.textContent)).toEqual(["Copy", "Copy"]);
  });

  it("exports only the filtered entries; .txt and .log carry the same text", async () => {
    logError("kept", { severity: "warning", category: "network" });
    logError("dropped", { severity: "error", category: "api" });
    const files = captureDownloads();
    openPanel();
    fireEvent.change(screen.getByLabelText("Severity"), { target: { value: "warning" } });
    for (const kind of [".json", ".csv", ".txt", ".log"]) fireEvent.click(screen.getByText(kind));

    expect(
      files.map((file) => file.name.replace(/\d{4}-\d\d-\d\dT\d\d-\d\d-\d\d/, "STAMP")),
    ).toEqual([
      "sagewell-errors-STAMP.json",
      "sagewell-errors-STAMP.csv",
      "sagewell-errors-STAMP.txt",
      "sagewell-errors-STAMP.log",
    ]);
    const [json, csv, txt, log] = await Promise.all(files.map((file) => file.blob.text()));
    expect((JSON.parse(json) as ErrorLogEntry[]).map((entry) => entry.message)).toEqual(["kept"]);
    expect(csv.split("\n")).toHaveLength(2);
    expect(csv).toContain('"kept"');
    expect(txt).toBe(log);
    expect(txt).not.toContain("dropped");
  });

  it("clears at once when empty and asks first otherwise", () => {
    const confirm = vi.spyOn(window, "confirm").mockReturnValue(false);
    openPanel();
    fireEvent.click(screen.getByText("Clear all"));
    expect(confirm).not.toHaveBeenCalled();

    act(() => {
      logError("keep me", { severity: "error" });
    });
    fireEvent.click(screen.getByText("Clear all"));
    expect(confirm).toHaveBeenCalledWith("Clear all logged errors?");
    expect(getErrorEntries()).toHaveLength(1);

    confirm.mockReturnValue(true);
    fireEvent.click(screen.getByText("Clear all"));
    expect(getErrorEntries()).toHaveLength(0);
    expect(screen.getByText("No errors recorded")).toBeInTheDocument();
  });

  it("closes on Escape and on the backdrop, not on clicks inside, and gives the focus back", () => {
    const opener = document.createElement("button");
    document.body.appendChild(opener);
    opener.focus();
    const onClose = vi.fn();
    const { unmount } = render(<ErrorLogPanel onClose={onClose} />);
    expect(document.activeElement).toBe(screen.getByRole("dialog"));

    fireEvent.click(screen.getByRole("dialog"));
    expect(onClose).not.toHaveBeenCalled();
    fireEvent.click(screen.getByRole("dialog").parentElement!);
    expect(onClose).toHaveBeenCalledTimes(1);
    fireEvent.keyDown(document.body, { key: "Escape" });
    expect(onClose).toHaveBeenCalledTimes(2);

    unmount();
    expect(document.activeElement).toBe(opener);
    opener.remove();
  });

  it("shows incidents with their state and entries", () => {
    openPanel();
    fireEvent.click(screen.getByRole("tab", { name: "Incidents (0)" }));
    expect(screen.getByText("No incidents recorded")).toBeInTheDocument();

    const entry = logError("inner failure", {
      severity: "critical",
      fileName: "a.csv",
      detail: "bad row",
    });
    act(() =>
      addIncident({
        id: "inc-1",
        label: "Upload batch",
        timestamp: Date.now(),
        feature: "client-context",
        entries: [entry],
        resolved: false,
      }),
    );
    expect(screen.getByRole("tab", { name: "Incidents (1)" })).toHaveAttribute(
      "aria-selected",
      "true",
    );
    const row = screen.getByText("Upload batch").closest("li")!;
    expect(row).toHaveTextContent("1 errors");
    expect(row).toHaveTextContent("client-context · Open");
    fireEvent.click(within(row).getByText("Upload batch"));
    expect(within(row).getByText("inner failure")).toBeInTheDocument();
    expect(within(row).getByText("a.csv")).toBeInTheDocument();
    expect(within(row).getByText("bad row")).toBeInTheDocument();
  });
});
