import { expect, test } from "@playwright/test";
import {
  account,
  explanationBar,
  fillCredentials,
  openLogin,
  screenshotPath,
  serverUrl,
  signIn,
} from "./support";

test.describe("sign-in", () => {
  test("the login screen shows the splash, the form and the server state", async ({ page }) => {
    await openLogin(page);
    await expect(page.getByAltText("Sagewell")).toBeVisible();
    await expect(page.locator(".login-splash-wrapper")).toHaveClass(/lifted/);
    await expect(page.getByText("Server available")).toBeVisible();
    await expect(explanationBar(page)).toHaveText("Enter your username and password to continue.");
    await expect(page.getByRole("button", { name: "Enter" })).toBeDisabled();
    expect(await page.evaluate(() => document.documentElement.dataset.theme)).toBe("dark");
    expect(await page.evaluate(() => localStorage.getItem("veltara.theme"))).toBe("dark");
    await page.screenshot({ path: screenshotPath("login"), fullPage: true });
  });

  test("signing in with the Server URL field emptied uses the current server and stores nothing", async ({
    page,
  }) => {
    await openLogin(page);
    await page.getByRole("button", { name: "Configure" }).click();
    await page.getByLabel("Server URL").fill("");
    await fillCredentials(page, account().username, account().password);
    await page.getByRole("button", { name: "Enter" }).click();
    await expect(explanationBar(page)).toHaveText("Connecting to Sagewell...");
    await expect(page.locator(".client-header")).toBeVisible();
    await expect(page.locator(".status-pill")).toHaveText("Online");
    expect(await page.evaluate(() => localStorage.getItem("sagewell_api_url"))).toBeNull();
    expect(await page.evaluate(() => localStorage.getItem("sagewell_token"))).toBeTruthy();
  });

  test("signing in with the Server URL field stores the address; Reset appears after logout", async ({
    page,
  }) => {
    await openLogin(page);
    await page.getByRole("button", { name: "Configure" }).click();
    await expect(page.getByRole("button", { name: "Reset" })).toHaveCount(0);
    await page.getByLabel("Server URL").fill(`  ${serverUrl()}/ `);
    await fillCredentials(page, account().username, account().password);
    await page.getByLabel("Server URL").press("Tab");
    await page.getByRole("button", { name: "Enter" }).click();
    await expect(page.locator(".client-header")).toBeVisible();
    expect(await page.evaluate(() => localStorage.getItem("sagewell_api_url"))).toBe(serverUrl());

    await page.getByRole("button", { name: "Logout" }).click();
    await expect(page.locator(".login-screen")).toBeVisible();
    await expect(page.getByPlaceholder("Enter your username")).toHaveValue("");
    expect(await page.evaluate(() => localStorage.getItem("sagewell_token"))).toBeNull();
    await expect(page.locator(".login-form-wrapper")).toHaveClass(/visible/);
    await page.getByRole("button", { name: "Configure" }).click();
    await expect(page.getByRole("button", { name: "Reset" })).toBeVisible();
  });

  test("no request to the server carries the browser's cookies for its host", async ({ page }) => {
    // A cookie the browser holds for the server's host would go along with any
    // request sent with credentials; the client sends none.
    await page
      .context()
      .addCookies([{ name: "ambient", value: "must-not-leak", url: serverUrl() }]);
    const cookieHeaders: string[] = [];
    const seen: Promise<void>[] = [];
    page.on("request", (request) => {
      if (!request.url().startsWith(serverUrl())) return;
      seen.push(
        request.allHeaders().then((headers) => {
          cookieHeaders.push(headers.cookie ?? "");
        }),
      );
    });
    await openLogin(page);
    await fillCredentials(page, account().username, account().password);
    await page.getByRole("button", { name: "Enter" }).click();
    // Checked before the outcome: a request sent with credentials is refused by the
    // server's CORS answer, so a leak would also break the sign-in itself.
    await expect(page.locator(".client-header, .login-form .login-error").first()).toBeVisible();
    await Promise.all(seen);
    expect(cookieHeaders.length).toBeGreaterThan(2);
    expect(cookieHeaders.filter((header) => header !== "")).toEqual([]);
    await expect(page.locator(".client-header")).toBeVisible();
  });

  test("a wrong password shows the server's refusal text", async ({ page }) => {
    await openLogin(page);
    await fillCredentials(page, account().username, "not-the-password");
    await page.getByRole("button", { name: "Enter" }).click();
    const error = page.locator(".login-form .login-error");
    await expect(error).toContainText("API Error 401:");
    await expect(page.getByPlaceholder("Enter your password")).toHaveValue("not-the-password");
    await expect(page.locator(".login-screen")).toBeVisible();
  });

  test("a Server URL without a scheme is refused before anything is sent", async ({ page }) => {
    await openLogin(page);
    await page.getByRole("button", { name: "Configure" }).click();
    await page.getByLabel("Server URL").fill(serverUrl().replace("http://", ""));
    await fillCredentials(page, account().username, account().password);
    await page.getByRole("button", { name: "Enter" }).click();
    await expect(page.locator(".login-form .login-error")).toHaveText(
      "Server URL must start with http:// or https://",
    );
  });

  test("a reload restores the session straight into the main screen; logout returns to login", async ({
    page,
  }) => {
    await signIn(page);
    await page.reload();
    await expect(page.locator(".client-header")).toBeVisible();
    await expect(page.locator(".login-fade-out")).toHaveCount(0);
    await expect(explanationBar(page)).toHaveText(
      "Quick run, medium effort. Write the decision brief, add context if needed, then start.",
    );
    await page.getByRole("button", { name: "Logout" }).click();
    await expect(page.locator(".login-screen")).toBeVisible();
    await page.reload();
    await expect(page.locator(".login-form-wrapper")).toHaveClass(/visible/);
    await expect(page.locator(".client-header")).toHaveCount(0);
  });
});

test.describe("server configuration", () => {
  test("Connect checks blank, scheme-less, unreachable and valid addresses", async ({ page }) => {
    await openLogin(page);
    await page.getByRole("button", { name: "Configure" }).click();
    const field = page.getByLabel("Server URL");
    const panelError = page.locator(".server-config .login-error");

    await field.fill("   ");
    await page.getByRole("button", { name: "Connect" }).click();
    await expect(panelError).toHaveText("URL is required");

    await field.fill("127.0.0.1:9");
    await field.press("Enter");
    await expect(panelError).toHaveText("URL must start with http:// or https://");
    await expect(page.locator(".login-screen")).toBeVisible();

    await field.fill("http://127.0.0.1:9");
    await page.getByRole("button", { name: "Connect" }).click();
    await expect(panelError).toHaveText("Could not connect to http://127.0.0.1:9");
    expect(await page.evaluate(() => localStorage.getItem("sagewell_api_url"))).toBeNull();

    await field.fill(`${serverUrl()}//`);
    await page.getByRole("button", { name: "Connect" }).click();
    await expect(field).toHaveValue(serverUrl());
    await expect(panelError).toHaveCount(0);
    expect(await page.evaluate(() => localStorage.getItem("sagewell_api_url"))).toBe(serverUrl());
    await expect(page.getByText("Server available")).toBeVisible();

    await page.getByRole("button", { name: "Reset" }).click();
    expect(await page.evaluate(() => localStorage.getItem("sagewell_api_url"))).toBeNull();
    await expect(page.getByRole("button", { name: "Reset" })).toHaveCount(0);
  });
});
