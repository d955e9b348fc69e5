import { useSyncExternalStore } from "react";

/** Follows a media query live (false where media queries are unavailable). */
export function useMediaQuery(query: string): boolean {
  return useSyncExternalStore(
    (onChange) => {
      if (typeof window.matchMedia !== "function") return () => undefined;
      const list = window.matchMedia(query);
      list.addEventListener("change", onChange);
      return () => list.removeEventListener("change", onChange);
    },
    () => typeof window.matchMedia === "function" && window.matchMedia(query).matches,
  );
}

export const REDUCED_MOTION_QUERY = "(prefers-reduced-motion: reduce)";
