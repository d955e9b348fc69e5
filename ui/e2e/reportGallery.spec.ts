import { expect, test } from "@playwright/test";
import { galleryRun, openGallery } from "./galleryPage";
import { screenshotPath } from "./support";

test("the report views draw a real final response, its visuals and every chart kind", async ({
  page,
}) => {
  const reference = await galleryRun();
  const errors: string[] = [];
  page.on("pageerror", (error) => errors.push(error.message));
  page.on("console", (message) => {
    if (message.type() === "error") errors.push(message.text());
  });
  await openGallery(page, reference);

  // The final response reads as a report: headings, tables and lists, no raw Markdown marks.
  const response = page.locator("#gallery-response ~ .rich-text");
  await expect(response.locator("h4").first()).toHaveText("Executive summary");
  expect(await response.locator("table.rich-table").count()).toBeGreaterThan(1);
  expect(await response.locator("ul, ol").count()).toBeGreaterThan(0);
  expect(await response.innerText()).not.toMatch(/\*\*|^#{1,6} |\|---/m);

  // Every visual block of the record gets a card, after it the samples of every chart type.
  const visuals = reference.record.response_visuals as { title: string; type: string }[];
  expect(visuals.length).toBeGreaterThan(0);
  const cards = page.locator(".response-visual-card");
  for (const visual of visuals) {
    await expect(
      cards.filter({ has: page.getByRole("heading", { name: visual.title, exact: true }) }),
    ).toHaveCount(1);
  }
  for (const chart of [
    "response-chart-bars",
    "response-chart-line",
    "response-risk-matrix-chart",
  ]) {
    expect(await page.locator(`svg.${chart}`).count()).toBeGreaterThan(0);
  }
  expect(await page.locator(".response-cost-chart").count()).toBeGreaterThan(0);
  await expect(page.getByText("No typed visual data was emitted for this response.")).toBeVisible();

  // The raw data table opens and shows the numbers as text.
  const firstCard = cards.first();
  await firstCard.getByText("Data table").click();
  await expect(firstCard.locator(".response-visual-data-table")).toBeVisible();

  // Nine spec kinds in both modes, plus table and stream; a frame draws once it is in view.
  for (const kind of [
    "bar",
    "line",
    "scatter",
    "hist",
    "box",
    "heatmap",
    "tree",
    "flow",
    "matrix",
  ]) {
    for (const [index, mode] of ["theory", "practicality"].entries()) {
      const frame = page.locator(`.viz-frame[data-artifact-id='sample-${kind}']`).nth(index);
      await frame.scrollIntoViewIfNeeded();
      await expect(frame.locator(`svg.viz-${kind}.mode-${mode}`)).toHaveCount(1);
    }
  }
  await expect(page.locator(".viz-table")).toHaveCount(2);
  await expect(page.locator(".viz-stream").last()).toContainText("18 %");

  // The simulation of the run draws its own path ensemble.
  const simulation = page.locator(".simulation-spectacle[data-kind='path_ensemble']");
  await expect(simulation).toHaveCount(1);
  expect(await simulation.locator("polyline").count()).toBeGreaterThan(1);
  await expect(page.getByText("Waiting for simulation outputs...")).toBeVisible();
  await expect(page.getByText("The cash model did not converge.")).toBeVisible();
  await expect(page.getByText("Waiting for readable output...")).toBeVisible();

  for (const [width, height] of [
    [1200, 800],
    [1024, 640],
    [900, 600],
  ]) {
    await page.setViewportSize({ width, height });
    await page.locator(".report-gallery").evaluate((element) => element.scrollTo(0, 0));
    await page.screenshot({ path: screenshotPath(`report-gallery-${width}x${height}`) });
  }
  const gallery = page.locator(".response-visual-gallery").first();
  await gallery.scrollIntoViewIfNeeded();
  await gallery.screenshot({ path: screenshotPath("report-gallery-cards") });
  await page.locator("#gallery-visuals").scrollIntoViewIfNeeded();
  await page.screenshot({ path: screenshotPath("report-gallery-visuals") });
  await page.locator("#gallery-specs").scrollIntoViewIfNeeded();
  await page.screenshot({ path: screenshotPath("report-gallery-specs") });
  expect(errors).toEqual([]);
});

test("a spec chart pauses while scrolled out of view", async ({ page }) => {
  await openGallery(page, await galleryRun());
  const frame = page.locator(".viz-frame[data-artifact-id='sample-tree']").first();
  await frame.scrollIntoViewIfNeeded();
  await expect(frame.locator("svg")).toBeVisible();
  await page.locator(".report-gallery").evaluate((element) => element.scrollTo(0, 0));
  await expect(frame.locator(".viz-offscreen")).toHaveText("visualization paused offscreen");
});
