import { expect, test } from "@playwright/test";
import type { ReferenceServer } from "../src/testing/referenceServer";
import { pointAtServer, signIn, startPacedServer, BAKERY_BRIEF as BRIEF } from "./support";

// Paced like a real analysis, so the transfer lasts long enough to be drawn.
let server: ReferenceServer;

test.beforeAll(async () => {
  server = await startPacedServer("acme-drift");
});

test.afterAll(async () => {
  await server?.stop();
});

interface ChipLanding {
  readonly x: number;
  readonly y: number;
  readonly target: { left: number; top: number; right: number; bottom: number };
}

// The solution chips of the transfer end their drift over the practicality panel, wherever
// the grid has put it (the wide left column while it is the dominant panel).
test("the transfer's chips drift to where the practicality panel is", async ({ page }) => {
  test.setTimeout(120_000);
  await page.setViewportSize({ width: 1200, height: 800 });
  await pointAtServer(page, server.url);
  await signIn(page);
  await page.getByLabel("Decision brief").fill(BRIEF);
  await page.getByRole("button", { name: "Start analysis" }).click();

  // Read within the first frame the chips are drawn in: each chip's animation is moved to its
  // last moment and the chip's middle is taken there.
  const landings = await page.waitForFunction(
    () => {
      const chips = [...document.querySelectorAll<HTMLElement>(".drift-chip")];
      const panel = document.querySelector(".practicality-stage");
      if (chips.length === 0 || !panel) return null;
      const { left, top, right, bottom } = panel.getBoundingClientRect();
      return chips.map((chip) => {
        const [animation] = chip.getAnimations();
        const end = Number(animation.effect?.getComputedTiming().endTime ?? 0);
        animation.pause();
        animation.currentTime = end - 1;
        const box = chip.getBoundingClientRect();
        animation.play();
        return {
          x: box.left + box.width / 2,
          y: box.top + box.height / 2,
          target: { left, top, right, bottom },
        };
      });
    },
    undefined,
    { polling: "raf", timeout: 90_000 },
  );
  const chips = (await landings.jsonValue()) as ChipLanding[];
  expect(chips.length).toBeGreaterThan(0);
  for (const { x, y, target } of chips) {
    expect(x).toBeGreaterThan(target.left);
    expect(x).toBeLessThan(target.right);
    expect(y).toBeGreaterThan(target.top);
    expect(y).toBeLessThan(target.bottom);
  }
});
