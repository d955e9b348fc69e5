import { expect, test, type Page } from "@playwright/test";
import { account, fillCredentials, openLogin, screenshotPath, uiUrl } from "./support";

const EXPLANATION_BAR_HEIGHT = 48;

/** Scrolls the login screen as a user would (the wheel), to its end. */
async function wheelToEnd(page: Page): Promise<void> {
  const screen = page.locator(".login-screen");
  await screen.hover();
  await page.mouse.wheel(0, 2000);
  await expect
    .poll(() =>
      screen.evaluate((element) =>
        Math.ceil(element.scrollTop + element.clientHeight) >= element.scrollHeight ? 1 : 0,
      ),
    )
    .toBe(1);
}

/** The element is fully inside the window and not under the explanation bar. */
async function expectReachable(page: Page, name: string): Promise<void> {
  const button = page.getByRole("button", { name, exact: true });
  await expect(button).toBeVisible();
  const box = (await button.boundingBox())!;
  const { height } = page.viewportSize()!;
  expect(box.y, `${name} starts inside the window`).toBeGreaterThanOrEqual(0);
  expect(box.y + box.height, `${name} ends above the explanation bar`).toBeLessThanOrEqual(
    height - EXPLANATION_BAR_HEIGHT,
  );
}

for (const [width, height] of [
  [1200, 800],
  [1024, 640],
  [900, 600],
] as const) {
  test.describe(`login screen at ${width}x${height}`, () => {
    test.use({ viewport: { width, height } });

    test("every control can be reached, with the server panel open and an error shown", async ({
      page,
    }) => {
      await openLogin(page);
      await page.screenshot({ path: screenshotPath(`login-${width}x${height}`) });
      await expectReachable(page, "Enter");

      await page.getByRole("button", { name: "Configure" }).click();
      await page.getByLabel("Server URL").fill("   ");
      await page.getByRole("button", { name: "Connect" }).click();
      await expect(page.locator(".server-config .login-error")).toHaveText("URL is required");
      await wheelToEnd(page);
      for (const name of ["Connect", "Check updates"]) await expectReachable(page, name);
      await page.screenshot({ path: screenshotPath(`login-panel-${width}x${height}`) });
    });

    test("in a desktop window without a keyring, one line says the session is not remembered", async ({
      page,
    }) => {
      // The desktop shell's bridge, on a machine where the keyring cannot be used.
      await page.addInitScript(() => {
        Object.assign(window, {
          __SAGEWELL_SHELL__: {
            invoke: (command: string) =>
              command.startsWith("session_token_")
                ? Promise.resolve({ available: false, token: null })
                : Promise.reject("not here"),
            transformCallback: () => 0,
            unregisterCallback: () => undefined,
          },
        });
      });
      await openLogin(page);
      await expect(page.locator(".login-keyring-note")).toHaveText(
        "This session will not be remembered on this computer.",
      );
      const note = (await page.locator(".login-keyring-note").boundingBox())!;
      expect(note.height, "one line").toBeLessThan(24);
      await expectReachable(page, "Enter");
      await page.screenshot({ path: screenshotPath(`login-no-keyring-${width}x${height}`) });
    });
  });
}

test.describe("login screen behaviour", () => {
  test("typing before the form is revealed goes nowhere; afterwards it goes to the username", async ({
    page,
  }) => {
    await page.goto(uiUrl());
    await expect(page.getByPlaceholder("Enter your username")).toBeAttached();
    await page.keyboard.type("early");
    await expect(page.getByPlaceholder("Enter your username")).toHaveValue("");
    await expect(page.locator(".login-form-wrapper")).toHaveClass(/visible/);
    await expect(page.getByPlaceholder("Enter your username")).toBeFocused();
    await page.keyboard.type("avery");
    await expect(page.getByPlaceholder("Enter your username")).toHaveValue("avery");
  });

  test("the greeting keeps the logo still and in place", async ({ page }) => {
    await openLogin(page);
    const logoBox = async (scope: string) =>
      (await page.locator(`${scope} .login-logo`).boundingBox())!;
    const before = await logoBox(".app-root > .login-screen");
    await fillCredentials(page, account().username, account().password);
    await page.getByRole("button", { name: "Enter" }).click();
    const greeting = page.locator(".login-fade-out");
    await expect(greeting).toBeVisible();
    const logo = greeting.locator(".login-logo");
    expect(await logo.evaluate((element) => getComputedStyle(element).animationName)).toBe("none");
    expect(await logo.evaluate((element) => getComputedStyle(element).opacity)).toBe("1");
    const during = await logoBox(".login-fade-out");
    expect(Math.abs(during.y - before.y)).toBeLessThanOrEqual(1);
    expect(Math.abs(during.x - before.x)).toBeLessThanOrEqual(1);
    await expect(page.locator(".client-header")).toBeVisible();
  });
});
