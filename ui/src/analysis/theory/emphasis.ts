/** Which tiles the theory field emphasises: a wide one, a tall one and the focus. */

import type { TheoryUnit } from "./theoryUnits";

export interface TheoryEmphasis {
  wide: string | null;
  tall: string | null;
  focus: string | null;
}

/** A thinking text longer than this earns the wide tile over a simulation. */
const WIDE_THINKING_CHARS = 240;

export function pickTheoryEmphasis(units: readonly TheoryUnit[]): TheoryEmphasis {
  const simulating = units.find((unit) => unit.status === "simulating") ?? null;
  // Array sort is stable, so equal lengths keep unit order.
  const thinking = units
    .filter((unit) => unit.status === "thinking")
    .sort((a, b) => b.thinking.length - a.thinking.length);
  const longest = thinking[0] ?? null;
  const visual = units.find((unit) => unit.visualization !== null) ?? null;
  const wide =
    longest && longest.thinking.length > WIDE_THINKING_CHARS ? longest : (simulating ?? longest);
  const tall = simulating ?? visual;
  const focus =
    simulating ?? wide ?? tall ?? units.find((unit) => unit.status === "produced") ?? null;
  return { wide: wide?.id ?? null, tall: tall?.id ?? null, focus: focus?.id ?? null };
}
