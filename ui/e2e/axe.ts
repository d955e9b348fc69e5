import AxeBuilder from "@axe-core/playwright";
import type { Page } from "@playwright/test";

export interface Finding {
  id: string;
  impact: string | null | undefined;
  targets: string[];
}

async function findings(page: Page): Promise<Finding[]> {
  const results = await new AxeBuilder({ page }).analyze();
  return results.violations.map((violation) => ({
    id: violation.id,
    impact: violation.impact,
    targets: violation.nodes.map((node) => node.target.join(" ")),
  }));
}

/** Every finding of an axe scan of the page as it stands, whatever its impact. */
export const axeViolations = findings;

/** The serious and critical findings of an axe scan of the page as it stands. */
export async function seriousViolations(page: Page) {
  return (await findings(page)).filter(
    (finding) => finding.impact === "serious" || finding.impact === "critical",
  );
}
