/** Theme selection: the interface has one look, stored and applied as "dark". */

export type Theme = "dark";

export const THEME_STORAGE_KEY = "veltara.theme";

/** Storage may be missing or refuse access (privacy modes, sandboxed views). */
function themeStorage(): Storage | null {
  try {
    return window.localStorage ?? null;
  } catch {
    return null;
  }
}

/** The stored theme, or null when nothing usable is stored or storage fails. */
export function readStoredTheme(): Theme | null {
  try {
    const value = themeStorage()?.getItem(THEME_STORAGE_KEY);
    // "light" is a retired choice; both stored names map to the one theme.
    return value === "dark" || value === "light" ? "dark" : null;
  } catch {
    return null;
  }
}

export function applyTheme(theme: Theme): void {
  document.documentElement.setAttribute("data-theme", theme);
}

export function setTheme(theme: Theme): void {
  applyTheme(theme);
  try {
    themeStorage()?.setItem(THEME_STORAGE_KEY, theme);
  } catch {
    // The theme still applies for this session.
  }
}

/** Runs once before the first draw; returns the applied theme. */
export function initTheme(): Theme {
  const theme = readStoredTheme() ?? "dark";
  setTheme(theme);
  return theme;
}
