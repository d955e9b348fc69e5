// Prints the brotli size of the interface's one script after every build and
// warns when it passes the budget the desktop shell is sized for.
import { brotliCompressSync, constants } from "node:zlib";
import type { Plugin } from "vite";

export const SCRIPT_BUDGET_BYTES = 91_201;

export function bundleBudget(budget: number = SCRIPT_BUDGET_BYTES): Plugin {
  return {
    name: "sagewell-bundle-budget",
    apply: "build",
    generateBundle(_, bundle) {
      for (const output of Object.values(bundle)) {
        if (output.type !== "chunk" || !output.isEntry) continue;
        const size = brotliCompressSync(Buffer.from(output.code), {
          params: { [constants.BROTLI_PARAM_QUALITY]: 11 },
        }).length;
        const line = `interface script ${output.fileName}: ${size.toLocaleString("en-US")} B brotli (budget ${(budget - 1).toLocaleString("en-US")} B)`;
        process.stderr.write(`${size >= budget ? `${line}: OVER BUDGET` : line}\n`);
      }
    },
  };
}
