import { afterEach, describe, expect, test, vi } from "vitest";
import { THEME_STORAGE_KEY, applyTheme, initTheme, readStoredTheme, setTheme } from "./theme";

afterEach(() => {
  window.localStorage.clear();
  document.documentElement.removeAttribute("data-theme");
});

describe("readStoredTheme", () => {
  test.each([
    ["dark", "dark"],
    ["light", "dark"],
    ["blue", null],
    ["", null],
    [" dark", null],
  ])("stored %j reads as %j", (stored, expected) => {
    window.localStorage.setItem(THEME_STORAGE_KEY, stored);
    expect(readStoredTheme()).toBe(expected);
  });

  test("nothing stored reads as none", () => {
    expect(readStoredTheme()).toBeNull();
  });
});

describe("initTheme", () => {
  test.each([["light"], ["dark"], ["blue"], [null]])(
    "stored %j applies and writes back dark",
    (stored) => {
      if (stored !== null) window.localStorage.setItem(THEME_STORAGE_KEY, stored);
      expect(initTheme()).toBe("dark");
      expect(document.documentElement.getAttribute("data-theme")).toBe("dark");
      expect(window.localStorage.getItem(THEME_STORAGE_KEY)).toBe("dark");
    },
  );

  test("storage that refuses reads and writes still gives the dark theme", () => {
    vi.spyOn(Storage.prototype, "getItem").mockImplementation(() => {
      throw new DOMException("denied", "SecurityError");
    });
    const setItem = vi.spyOn(Storage.prototype, "setItem").mockImplementation(() => {
      throw new DOMException("full", "QuotaExceededError");
    });
    expect(() => initTheme()).not.toThrow();
    expect(document.documentElement.getAttribute("data-theme")).toBe("dark");
    expect(setItem).toHaveBeenCalledWith(THEME_STORAGE_KEY, "dark");
  });

  test("a window whose storage getter throws still gets the dark theme", () => {
    const descriptor = Object.getOwnPropertyDescriptor(window, "localStorage");
    Object.defineProperty(window, "localStorage", {
      configurable: true,
      get() {
        throw new DOMException("denied", "SecurityError");
      },
    });
    try {
      expect(readStoredTheme()).toBeNull();
      expect(initTheme()).toBe("dark");
      expect(document.documentElement.getAttribute("data-theme")).toBe("dark");
    } finally {
      if (descriptor) Object.defineProperty(window, "localStorage", descriptor);
    }
  });
});

test("applyTheme sets the attribute without storing; setTheme stores", () => {
  applyTheme("dark");
  expect(document.documentElement.getAttribute("data-theme")).toBe("dark");
  expect(window.localStorage.getItem(THEME_STORAGE_KEY)).toBeNull();
  setTheme("dark");
  expect(window.localStorage.getItem(THEME_STORAGE_KEY)).toBe("dark");
});
