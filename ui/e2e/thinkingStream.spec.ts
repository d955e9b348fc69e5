import { expect, test, type Locator } from "@playwright/test";
import type { ReferenceServer } from "../src/testing/referenceServer";
import {
  signIn,
  BAKERY_BRIEF as BRIEF,
  pointAtServer,
  screenshotPath,
  startLongRunServer,
} from "./support";

// A unit's thinking stream while its text grows fast: a reader at the end stays at the end with
// no scrolling of our own, a reader who scrolled back keeps the lines in view and gets the longer
// part of the text, and coming back to the end follows again. The server streams a long run
// quickly, so the texts overflow their boxes within seconds.
let server: ReferenceServer;

test.beforeAll(async () => {
  server = await startLongRunServer("acme-stream", 12_000, 500);
});

test.afterAll(async () => {
  await server?.stop();
});

interface StreamPlace {
  /** Distance of the view from the end of the text (0 at the end). */
  readonly fromEnd: number;
  /** Distance of the view from the start of the drawn text. */
  readonly fromStart: number;
  readonly scrollHeight: number;
  readonly drawnChars: number;
  /** Whether the last line of the drawn text is inside the box. */
  readonly endInView: boolean;
}

const placeOf = (stream: Locator): Promise<StreamPlace> =>
  stream.evaluate((box) => {
    const fromEnd = Math.abs(box.scrollTop);
    const content = box.querySelector(".theory-thinking-content")!;
    const last = content.lastElementChild?.getBoundingClientRect();
    const frame = box.getBoundingClientRect();
    return {
      fromEnd,
      fromStart: box.scrollHeight - box.clientHeight - fromEnd,
      scrollHeight: box.scrollHeight,
      drawnChars: content.textContent?.length ?? 0,
      endInView: last !== undefined && last.bottom <= frame.bottom + 1,
    };
  });

/** The stream's place once its text has grown past `earlier`. */
async function placeAfterGrowth(stream: Locator, earlier: StreamPlace): Promise<StreamPlace> {
  await expect
    .poll(async () => (await placeOf(stream)).scrollHeight, { timeout: 20_000 })
    .not.toBe(earlier.scrollHeight);
  return placeOf(stream);
}

test("a thinking stream follows its end, keeps a reader's place, and follows again", async ({
  page,
}) => {
  test.setTimeout(120_000);
  await pointAtServer(page, server.url);
  await signIn(page);
  await page.getByLabel("Decision brief").fill(BRIEF);
  await page.getByRole("button", { name: "Start analysis" }).click();

  // The first tile, once its text is longer than the part a following stream draws.
  const stream = page.locator(".theory-unit-tile .theory-thinking-stream").first();
  await expect(stream.locator(".theory-thinking-earlier")).toBeVisible({ timeout: 60_000 });

  // Following: the text grows and the view stays at its end.
  const before = await placeOf(stream);
  const following = await placeAfterGrowth(stream, before);
  expect(following.fromEnd).toBeLessThanOrEqual(1);
  expect(following.endInView).toBe(true);

  // A reader scrolls back: the view keeps its distance from the start while the text grows,
  // and the stream draws a longer part of the text than while it followed.
  await stream.hover();
  await page.mouse.wheel(0, -120);
  await expect.poll(async () => (await placeOf(stream)).fromEnd).toBeGreaterThan(60);
  await expect
    .poll(async () => (await placeOf(stream)).drawnChars)
    .toBeGreaterThan(following.drawnChars + 200);
  const reading = await placeOf(stream);
  const grown = await placeAfterGrowth(stream, reading);
  expect(Math.abs(grown.fromStart - reading.fromStart)).toBeLessThanOrEqual(2);
  expect(grown.fromEnd).toBeGreaterThan(reading.fromEnd);

  // Back at the end, the stream follows again.
  await page.mouse.wheel(0, 100_000);
  await expect.poll(async () => (await placeOf(stream)).fromEnd).toBeLessThanOrEqual(1);
  const back = await placeOf(stream);
  const again = await placeAfterGrowth(stream, back);
  expect(again.fromEnd).toBeLessThanOrEqual(1);
  expect(again.endInView).toBe(true);
});

test("a reader can go back to the beginning of a long thinking text and read it all", async ({
  page,
}) => {
  test.setTimeout(180_000);
  // A run long enough to be still streaming when the reader goes back.
  const longer = await startLongRunServer("acme-stream-long", 60_000, 500);
  await pointAtServer(page, longer.url);
  await signIn(page);
  await page.getByLabel("Decision brief").fill(BRIEF);
  await page.getByRole("button", { name: "Start analysis" }).click();

  const tile = page.locator(".theory-unit-tile").first();
  const stream = tile.locator(".theory-thinking-stream");
  const content = stream.locator(".theory-thinking-content");
  await expect(content.locator(".rich-text, p:not(.theory-thinking-empty)").first()).toBeVisible({
    timeout: 60_000,
  });
  const name = await tile.locator(".theory-tile-name").textContent();
  const sameTile = page.locator(".theory-unit-tile", { hasText: name ?? "" }).first();
  // The first words, while the whole text is still drawn.
  const beginning = ((await sameTile.locator(".theory-thinking-content").textContent()) ?? "")
    .trim()
    .slice(0, 40);
  expect(beginning.length).toBeGreaterThan(10);

  // Let the text grow well past what a following stream draws, and past what the stream
  // used to draw for a reader (4,000 characters).
  const showBeginning = sameTile.getByRole("button", { name: "… Show the beginning" });
  await expect(showBeginning).toBeVisible({ timeout: 60_000 });
  await page.screenshot({ path: screenshotPath("thinking-show-beginning") });
  await page.waitForTimeout(6000);
  await showBeginning.click();

  const place = () =>
    sameTile.locator(".theory-thinking-stream").evaluate((box) => {
      const content = box.querySelector(".theory-thinking-content")!;
      const first = content.firstElementChild!.getBoundingClientRect();
      return {
        text: content.textContent ?? "",
        // Within a few pixels: the scroll position is whole pixels, the layout is not.
        firstInView: first.top >= box.getBoundingClientRect().top - 4,
      };
    });
  await expect
    .poll(async () => {
      const { text, firstInView } = await place();
      return { beginning: text.trim().startsWith(beginning), firstInView };
    })
    .toEqual({ beginning: true, firstInView: true });
  expect((await place()).text.length).toBeGreaterThan(4000);
  await expect(showBeginning).toHaveCount(0);
  await longer.stop();
});
