// Prints the brotli size of the interface's one script after every build and
// fails the build when it passes the budget the desktop shell is sized for.
import { brotliCompressSync, constants } from "node:zlib";
import type { Plugin } from "vite";

/** The script must stay under this many bytes once brotli-compressed. */
export const SCRIPT_BUDGET_BYTES = 94_856;

export interface BudgetVerdict {
  readonly over: boolean;
  readonly line: string;
}

/** The build's line for a script of `size` bytes (brotli) and whether it breaks the budget. */
export function budgetVerdict(
  fileName: string,
  size: number,
  budget: number = SCRIPT_BUDGET_BYTES,
): BudgetVerdict {
  const over = size >= budget;
  const bytes = (value: number) => `${value.toLocaleString("en-US")} B`;
  const line = `interface script ${fileName}: ${bytes(size)} brotli (budget ${bytes(budget - 1)})`;
  return { over, line: over ? `${line}: OVER BUDGET by ${bytes(size - budget + 1)}` : line };
}

export const brotliSize = (code: string): number =>
  brotliCompressSync(Buffer.from(code), {
    params: { [constants.BROTLI_PARAM_QUALITY]: 11 },
  }).length;

export function bundleBudget(budget: number = SCRIPT_BUDGET_BYTES): Plugin {
  return {
    name: "sagewell-bundle-budget",
    apply: "build",
    generateBundle(_, bundle) {
      for (const output of Object.values(bundle)) {
        if (output.type !== "chunk" || !output.isEntry) continue;
        const verdict = budgetVerdict(output.fileName, brotliSize(output.code), budget);
        process.stderr.write(`${verdict.line}\n`);
        if (verdict.over) this.error(verdict.line);
      }
    },
  };
}
