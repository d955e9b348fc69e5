import path from "node:path";
import { expect, type Page } from "@playwright/test";

function env(name: string): string {
  const value = process.env[name];
  if (!value) throw new Error(`${name} is not set (is the global setup running?)`);
  return value;
}

export const serverUrl = () => env("E2E_SERVER_URL");
export const uiUrl = () => env("E2E_UI_URL");
export const account = () => ({ username: env("E2E_USERNAME"), password: env("E2E_PASSWORD") });
export const operatorAccount = () => ({
  username: env("E2E_OPERATOR_USERNAME"),
  password: env("E2E_OPERATOR_PASSWORD"),
});

export const screenshotPath = (name: string) =>
  path.resolve(import.meta.dirname, "..", "test-results", "screenshots", `${name}.png`);

export const explanationBar = (page: Page) => page.locator(".explanation-bar");

/** Opens the interface and waits for the form to be revealed under the splash. */
export async function openLogin(page: Page): Promise<void> {
  await page.goto(uiUrl());
  const form = page.locator(".login-form-wrapper");
  await expect(form).toHaveClass(/visible/);
  await expect(form).toHaveCSS("opacity", "1");
}

export async function fillCredentials(
  page: Page,
  username: string,
  password: string,
): Promise<void> {
  await page.getByPlaceholder("Enter your username").fill(username);
  await page.getByPlaceholder("Enter your password").fill(password);
}

/** Signs in (with the client test account by default) and waits for the main screen. */
export async function signIn(page: Page, who = account()): Promise<void> {
  await openLogin(page);
  const { username, password } = who;
  await fillCredentials(page, username, password);
  await page.getByRole("button", { name: "Enter" }).click();
  await expect(page.locator(".login-fade-out")).toBeVisible();
  await expect(page.locator(".client-header")).toBeVisible();
}

/**
 * Slows the test account's next analysis stream on the reference server (a pause after every
 * event), so that a test can act while the run is still under way.
 */
export async function slowNextRun(delayMs: number): Promise<void> {
  const login = await fetch(`${serverUrl()}/auth/login`, {
    method: "POST",
    headers: { "Content-Type": "application/json" },
    body: JSON.stringify(account()),
  });
  const { access_token: token } = (await login.json()) as { access_token: string };
  const armed = await fetch(`${serverUrl()}/testing/faults`, {
    method: "POST",
    headers: { "Content-Type": "application/json", Authorization: `Bearer ${token}` },
    body: JSON.stringify({ mode: "slow", delay_ms: delayMs }),
  });
  if (!armed.ok) throw new Error(`arming a slow run failed: ${armed.status}`);
}
