/** Release versions such as "0.1.86", read leniently and ordered like semantic versions. */

export interface ParsedVersion {
  core: number[];
  prerelease: string[];
}

/** Build metadata after "+" is dropped; text after a second "-" is ignored. */
export function parseVersion(text: string): ParsedVersion {
  const withoutBuild = text.trim().split("+")[0];
  const [core, prerelease = ""] = withoutBuild.split("-");
  return {
    core: core.split(".").map((piece) => {
      const digits = /^\d+/.exec(piece);
      return digits ? Number.parseInt(digits[0], 10) : 0;
    }),
    prerelease: prerelease === "" ? [] : prerelease.split("."),
  };
}

const NUMERIC = /^\d+$/;
const collator = new Intl.Collator("en");

export function compareIdentifiers(x: string, y: string): number {
  const xNumeric = NUMERIC.test(x);
  const yNumeric = NUMERIC.test(y);
  if (xNumeric && yNumeric) return Number.parseInt(x, 10) - Number.parseInt(y, 10);
  if (xNumeric) return -1;
  if (yNumeric) return 1;
  return collator.compare(x, y);
}

/** Negative, zero or positive as `a` is lower than, equal to or higher than `b`. */
export function compareVersions(
  a: string | null | undefined,
  b: string | null | undefined,
): number {
  const aEmpty = a === null || a === undefined || a === "";
  const bEmpty = b === null || b === undefined || b === "";
  if (aEmpty && bEmpty) return 0;
  if (aEmpty) return -1;
  if (bEmpty) return 1;
  const left = parseVersion(a);
  const right = parseVersion(b);
  for (let i = 0; i < Math.max(left.core.length, right.core.length); i += 1) {
    const difference = (left.core[i] ?? 0) - (right.core[i] ?? 0);
    if (difference !== 0) return difference;
  }
  if (left.prerelease.length === 0 && right.prerelease.length === 0) return 0;
  if (left.prerelease.length === 0) return 1;
  if (right.prerelease.length === 0) return -1;
  for (let i = 0; i < Math.max(left.prerelease.length, right.prerelease.length); i += 1) {
    if (i >= left.prerelease.length) return -1;
    if (i >= right.prerelease.length) return 1;
    const order = compareIdentifiers(left.prerelease[i], right.prerelease[i]);
    if (order !== 0) return order;
  }
  return 0;
}
