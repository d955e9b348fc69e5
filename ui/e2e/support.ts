import path from "node:path";
import { expect, type Page, type Response } from "@playwright/test";
import { startReferenceServer, type ReferenceServer } from "../src/testing/referenceServer";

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

/** The decision brief the analysis tests start their runs with. */
export const BAKERY_BRIEF =
  "Should we open a second bakery in the neighbouring town next spring? We have 180000 EUR saved and the lease is 2400 EUR a month.";

/**
 * A reference server of its own for the test account (under `clientId`) that answers a run with
 * a long run of about `events` events at `rate` a second, paced fast otherwise.
 */
export function startLongRunServer(
  clientId: string,
  events: number,
  rate: number,
): Promise<ReferenceServer> {
  const { username, password } = account();
  return startReferenceServer({
    accounts: [{ username, password, role: "client", clientId }],
    extraArgs: ["--pacing", "fast", "--long-run", String(events), "--event-rate", String(rate)],
  });
}

/**
 * A reference server of its own for the test account (under `clientId`) that paces a run like
 * a real analysis, so each phase of the scene stays on screen long enough to be seen.
 */
export function startPacedServer(clientId: string): Promise<ReferenceServer> {
  const { username, password } = account();
  return startReferenceServer({
    accounts: [{ username, password, role: "client", clientId }],
    extraArgs: ["--pacing", "realistic"],
  });
}

/** Points the page at another reference server through the stored server address override. */
export async function pointAtServer(page: Page, url: string): Promise<void> {
  await page.addInitScript(([key, address]) => window.localStorage.setItem(key, address), [
    "sagewell_api_url",
    url,
  ] as const);
}

/**
 * Opens the interface signed in to `url` with a stored session `token`, as a later start of the
 * browser client finds it, and waits for the main screen.
 */
export async function openSignedIn(page: Page, url: string, token: string): Promise<void> {
  await page.addInitScript(
    ({ address, stored }) => {
      localStorage.setItem("sagewell_api_url", address);
      localStorage.setItem("sagewell_token", stored);
    },
    { address: url, stored: token },
  );
  await page.goto(uiUrl());
  await expect(page.locator(".client-header")).toBeVisible();
}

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

/** What windows-1252 makes of the bytes 0x80 to 0x9f (the rest are Latin-1). */
const WINDOWS_1252_HIGH =
  "\u20ac\u0081\u201a\u0192\u201e\u2026\u2020\u2021\u02c6\u2030\u0160\u2039\u0152\u008d\u017d\u008f\u0090\u2018\u2019\u201c\u201d\u2022\u2013\u2014\u02dc\u2122\u0161\u203a\u0153\u009d\u017e\u0178";

/**
 * The text of an event stream, whose bytes are always UTF-8. Chromium hands a
 * body without a named charset to the test decoded as windows-1252, so those
 * characters are turned back into their bytes first.
 */
async function streamText(response: Response): Promise<string> {
  const text = await response.text();
  if (/charset=/i.test(response.headers()["content-type"] ?? "")) return text;
  const byteOf = new Map<string, number>();
  for (let byte = 0; byte < 256; byte += 1) byteOf.set(String.fromCharCode(byte), byte);
  [...WINDOWS_1252_HIGH].forEach((char, index) => byteOf.set(char, 0x80 + index));
  const bytes = Uint8Array.from(text, (char) => byteOf.get(char) ?? 0x3f);
  return new TextDecoder("utf-8").decode(bytes);
}

/** The final record of the run the page streams, read from the stream body itself. */
export async function finalRecordOf(page: Page): Promise<Record<string, unknown>> {
  const response = await page.waitForResponse((r) => r.url().endsWith("/analysis/run/stream"));
  const body = await streamText(response);
  const complete = body
    .split("\n\n")
    .map((frame) => frame.trim())
    .filter((frame) => frame.startsWith("data: "))
    .map(
      (frame) => JSON.parse(frame.slice(6)) as { type: string; output?: Record<string, unknown> },
    )
    .find((event) => event.type === "complete");
  if (!complete?.output) throw new Error("the stream carried no complete event");
  return complete.output;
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
