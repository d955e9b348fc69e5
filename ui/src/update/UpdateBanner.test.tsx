import { fireEvent, render, screen } from "@testing-library/react";
import { describe, expect, it, vi } from "vitest";
import { UpdateBanner } from "./UpdateBanner";

const base = {
  version: "0.2.0",
  downloading: false,
  progress: 0,
  readyToRestart: false,
  error: null,
  checkForUpdate: vi.fn(() => Promise.resolve()),
  downloadAndInstall: vi.fn(() => Promise.resolve()),
  dismiss: vi.fn(),
};

describe("UpdateBanner", () => {
  it("offers the version with Update now and Later", () => {
    render(<UpdateBanner {...base} />);
    expect(screen.getByText("Sagewell Client v0.2.0 is available")).toBeInTheDocument();
    fireEvent.click(screen.getByRole("button", { name: "Update now" }));
    fireEvent.click(screen.getByRole("button", { name: "Later" }));
    expect(base.downloadAndInstall).toHaveBeenCalledTimes(1);
    expect(base.dismiss).toHaveBeenCalledTimes(1);
  });

  it("shows the download with a filled progress bar and its percentage", () => {
    render(<UpdateBanner {...base} downloading progress={42} />);
    expect(screen.getByText("Downloading v0.2.0...")).toBeInTheDocument();
    const bar = screen.getByRole("progressbar");
    expect(bar).toHaveAttribute("aria-valuenow", "42");
    expect(bar.firstElementChild).toHaveStyle({ width: "42%" });
    expect(screen.getByText("42%")).toBeInTheDocument();
  });

  it("puts an error before a finished install, and a finished install before the download", () => {
    const { rerender } = render(
      <UpdateBanner {...base} downloading readyToRestart error="Update check failed" />,
    );
    expect(screen.getByText("Update check failed")).toBeInTheDocument();
    fireEvent.click(screen.getByRole("button", { name: "Check again" }));
    expect(base.checkForUpdate).toHaveBeenCalled();
    expect(screen.getByRole("button", { name: "Dismiss" })).toBeInTheDocument();
    rerender(<UpdateBanner {...base} downloading readyToRestart />);
    expect(screen.getByText("Update installed. Restart to finish.")).toBeInTheDocument();
    expect(screen.getByRole("button", { name: "Restart" })).toBeInTheDocument();
  });
});
