import { afterEach, describe, expect, it, vi } from "vitest";
import {
  PENDING_UPDATE_KEY,
  clearPendingUpdate,
  readPendingUpdate,
  updateMismatchMessage,
  writePendingUpdate,
} from "./marker";

afterEach(() => {
  localStorage.clear();
  vi.restoreAllMocks();
});

describe("pending-update marker", () => {
  it("round-trips and clears", () => {
    const marker = {
      targetVersion: "0.1.90",
      fromVersion: "0.1.86",
      bundlePath: "/home/u/.local/share/sagewell-client/bin",
      installedAt: "2026-12-15T10:00:00.000Z",
    };
    writePendingUpdate(marker);
    expect(readPendingUpdate()).toEqual(marker);
    clearPendingUpdate();
    expect(localStorage.getItem(PENDING_UPDATE_KEY)).toBeNull();
    expect(readPendingUpdate()).toBeNull();
  });

  it.each([
    ["", null],
    ["null", null],
    ['{"targetVersion":5}', null],
    [
      '{"targetVersion":"1.0.0","fromVersion":3,"bundlePath":[],"installedAt":null}',
      { targetVersion: "1.0.0", fromVersion: null, bundlePath: null, installedAt: "" },
    ],
  ])("reads %s as %j", (stored, expected) => {
    localStorage.setItem(PENDING_UPDATE_KEY, stored);
    expect(readPendingUpdate()).toEqual(expected);
  });

  it("warns and returns nothing for a text that is not JSON", () => {
    const warn = vi.spyOn(console, "warn").mockImplementation(() => {});
    localStorage.setItem(PENDING_UPDATE_KEY, "{broken");
    expect(readPendingUpdate()).toBeNull();
    expect(warn).toHaveBeenCalledWith(
      "[update] failed to read pending update marker:",
      expect.anything(),
    );
  });
});

describe("updateMismatchMessage", () => {
  it("names both versions, or an unknown one, and appends the extra text", () => {
    expect(updateMismatchMessage("0.1.90", "0.1.86", "Extra.")).toBe(
      "Update did not finish. Running v0.1.86; expected v0.1.90. Extra.",
    );
    expect(updateMismatchMessage("0.1.90", null)).toBe(
      "Update did not finish. Running an unknown version; expected v0.1.90.",
    );
  });
});
