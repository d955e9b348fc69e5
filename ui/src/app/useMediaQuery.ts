import { useCallback, useSyncExternalStore } from "react";

// One list per query: matchMedia builds a new one on every call, and the root renders on
// every keystroke of the brief.
const lists = new Map<string, MediaQueryList>();

function mediaList(query: string): MediaQueryList | null {
  if (typeof window.matchMedia !== "function") return null;
  let list = lists.get(query);
  if (!list) {
    list = window.matchMedia(query);
    lists.set(query, list);
  }
  return list;
}

/** Follows a media query live (false where media queries are unavailable). */
export function useMediaQuery(query: string): boolean {
  // A subscription that keeps its identity is not torn down and set up again per render.
  const subscribe = useCallback(
    (onChange: () => void) => {
      const list = mediaList(query);
      if (!list) return () => undefined;
      list.addEventListener("change", onChange);
      return () => list.removeEventListener("change", onChange);
    },
    [query],
  );
  return useSyncExternalStore(subscribe, () => mediaList(query)?.matches ?? false);
}

export const REDUCED_MOTION_QUERY = "(prefers-reduced-motion: reduce)";
