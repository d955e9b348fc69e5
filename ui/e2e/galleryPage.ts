// The report gallery fixture page, fed with a real run of the suite's reference server.
import { expect, type Page } from "@playwright/test";
import { runReferenceAnalysis, type ReferenceRun } from "../src/testing/referenceAnalysis";
import { account, serverUrl, uiUrl } from "./support";

export const GALLERY_BRIEF =
  "Should we expand our SaaS analytics product into Germany next year? Revenue is $2.4 million a year growing 18%, " +
  "the expansion needs $600,000 upfront over 12 months, price is $49 per seat per month and we have 1,200 customers.";

let run: Promise<ReferenceRun> | undefined;

/** One Deep run per test process, shared by the gallery tests. */
export function galleryRun(): Promise<ReferenceRun> {
  run ??= runReferenceAnalysis(serverUrl(), account(), {
    problem_statement: GALLERY_BRIEF,
    analysis_mode: "full",
  });
  return run;
}

/**
 * Opens the gallery with the run's final record and simulation events handed in, in a
 * window tall enough that every chart is in view (spec charts pause offscreen).
 */
export async function openGallery(
  page: Page,
  reference: ReferenceRun,
  height = 6000,
): Promise<void> {
  await page.setViewportSize({ width: 1360, height });
  const input = {
    record: reference.record,
    simulations: reference.events.filter((event) => event.type === "theory_unit_simulation"),
  };
  await page.addInitScript((value) => {
    (window as unknown as { __SAGEWELL_GALLERY__: unknown }).__SAGEWELL_GALLERY__ = value;
  }, input);
  await page.goto(`${uiUrl()}/gallery/index.html`);
  await expect(page.getByRole("heading", { name: "Report views" })).toBeVisible();
}
