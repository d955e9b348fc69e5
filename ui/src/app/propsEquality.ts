// Equality of view props for memoised panels of the main screen. The root's inputs change
// on every keystroke of the decision brief, and panels that read neither typed text were
// then drawn again for nothing: sliders, agent lists and details alike.

import type { AnalysisInputs } from "../brief/runInputs";

/** Inputs that change with every keystroke in a text box. */
const TYPED_TEXT: ReadonlySet<string> = new Set<keyof AnalysisInputs>([
  "problemStatement",
  "pastedContext",
]);

type Entries = Record<string, unknown>;

function isRecord(value: unknown): value is Entries {
  return typeof value === "object" && value !== null;
}

/** Same keys with identical values, or values that `equalAnyway` accepts. */
function sameEntries(
  a: Entries,
  b: Entries,
  equalAnyway: (key: string, left: unknown, right: unknown) => boolean,
): boolean {
  const keys = Object.keys(a);
  return (
    keys.length === Object.keys(b).length &&
    keys.every(
      (key) =>
        Object.hasOwn(b, key) && (Object.is(a[key], b[key]) || equalAnyway(key, a[key], b[key])),
    )
  );
}

/**
 * True when a view that does not read the typed text of `inputs` would draw the same: every
 * prop identical, or a record or list (derived afresh on each render) with identical
 * entries; `inputs` equal apart from the typed text.
 */
export function equalApartFromTypedText<P extends object>(previous: P, next: P): boolean {
  return sameEntries(
    previous as Entries,
    next as Entries,
    (key, left, right) =>
      isRecord(left) &&
      isRecord(right) &&
      Array.isArray(left) === Array.isArray(right) &&
      sameEntries(left, right, (inner) => key === "inputs" && TYPED_TEXT.has(inner)),
  );
}
