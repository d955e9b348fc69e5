// The session sequences of the interface: restoring a stored session at start-up,
// signing in from the login form, loading the identity with its saved data, and
// logging out. They act on the application through the small `SessionHost`.

import {
  errorMessage,
  getTheorySummary,
  listClientData,
  listPublishedAgents,
  listScrapedSources,
  type Agent,
  type ClientDataEntry,
  type ScrapedSource,
  type TheorySummary,
} from "./apiClient";
import { getCurrentUser, loginWithPassword, logout } from "./auth";
import { getAuthToken, restoreKeptToken } from "./token";
import { checkServerHealth, type ConnectionMonitor } from "./connection";

export type SessionScreen = "login" | "login_fade_out" | "main";

/** What the session sequences need from the application root. */
export interface SessionHost {
  showScreen(screen: SessionScreen): void;
  setAgents(agents: Agent[]): void;
  /** True when no published agent is a theory agent. */
  setNoTheoryAgents(noTheory: boolean): void;
  setTheorySummary(summary: TheorySummary): void;
  setClientId(clientId: string | undefined): void;
  setRole(role: string | undefined): void;
  setSavedData(entries: ClientDataEntry[]): void;
  setScrapedSources(sources: ScrapedSource[]): void;
  setLoginError(message: string): void;
  setLoginBusy(busy: boolean): void;
  clearUsername(): void;
  clearPassword(): void;
  resetWorkspace(): void;
  /** Starts the density-bounds lookup for the agents' knowledge bases (not awaited). */
  startDensityBounds(agents: Agent[]): void;
  readonly connectionMonitor: Pick<ConnectionMonitor, "reset" | "start">;
}

export interface LoginCredentials {
  readonly username: string;
  readonly password: string;
}

export const LOGIN_TEXTS = {
  badScheme: "Server URL must start with http:// or https://",
  unreachable: "Failed to connect to server",
  fallback: "Login failed",
} as const;

// Raised by every identity load and every logout, so a late answer of an older
// load cannot refill the identity of a session that has moved on.
let identityGeneration = 0;

const hasTheoryAgent = (agents: readonly Agent[]): boolean =>
  agents.some((agent) => agent.network_type === "theory");

async function loadCatalogue(host: SessionHost, onAgents: () => void): Promise<void> {
  const agents = await listPublishedAgents();
  host.setAgents(agents);
  host.setNoTheoryAgents(!hasTheoryAgent(agents));
  onAgents();
  host.startDensityBounds(agents);
  void loadIdentity(host);
  try {
    host.setTheorySummary(await getTheorySummary());
  } catch {
    // The summary only refines the run setup; the session works without it.
  }
}

/** At start-up: with a stored token, go straight to the main screen. */
export async function restoreSession(host: SessionHost): Promise<void> {
  await restoreKeptToken();
  if (!getAuthToken()) return;
  try {
    await loadCatalogue(host, () => host.showScreen("main"));
  } catch (error) {
    const message = errorMessage(error);
    // A refused token ends the session; anything else (no network) keeps it for next time.
    if (message.includes("401") || message.includes("403")) logout();
    host.resetWorkspace();
    host.showScreen("login");
  }
}

/** The identity, then the saved data and (for operators) the web sources. */
export async function loadIdentity(host: SessionHost): Promise<void> {
  identityGeneration += 1;
  const generation = identityGeneration;
  const current = () => generation === identityGeneration;
  try {
    const identity = await getCurrentUser();
    if (!current()) return;
    host.setClientId(identity.client_id);
    host.setRole(identity.role);
    const [savedData, scrapedSources] = await Promise.all([
      listClientData(identity.client_id),
      identity.role === "operator"
        ? listScrapedSources().catch((): ScrapedSource[] => [])
        : Promise.resolve<ScrapedSource[]>([]),
    ]);
    if (!current()) return;
    host.setSavedData(savedData);
    host.setScrapedSources(scrapedSources);
  } catch {
    if (!current()) return;
    host.setClientId(undefined);
    host.setRole(undefined);
    host.setSavedData([]);
    host.setScrapedSources([]);
  }
}

const NETWORK_WORDS = ["Failed to fetch", "NetworkError", "Load failed"];

/** The login form's message for a failed sign-in or catalogue load. */
export function describeLoginFailure(error: unknown): string {
  const message = errorMessage(error);
  if (NETWORK_WORDS.some((word) => message.includes(word))) return LOGIN_TEXTS.unreachable;
  return message || LOGIN_TEXTS.fallback;
}

/** The login form's submit, with the text of its Server URL field. */
export async function submitLogin(
  host: SessionHost,
  credentials: LoginCredentials,
  serverUrlText: string,
): Promise<void> {
  const username = credentials.username.trim();
  if (!username || !credentials.password) return;
  const serverUrl = serverUrlText.trim();
  if (serverUrl && !serverUrl.startsWith("http://") && !serverUrl.startsWith("https://")) {
    host.setLoginError(LOGIN_TEXTS.badScheme);
    return;
  }
  host.setLoginBusy(true);
  host.setLoginError("");
  try {
    const health = await checkServerHealth(
      serverUrl ? { candidateUrl: serverUrl, persistSuccess: true } : {},
    );
    if (!health.connected) {
      host.setLoginError(LOGIN_TEXTS.unreachable);
      return;
    }
    await loginWithPassword(username, credentials.password);
    host.clearPassword();
    await loadCatalogue(host, () => undefined);
    host.showScreen("login_fade_out");
  } catch (error) {
    host.setLoginError(describeLoginFailure(error));
  } finally {
    host.setLoginBusy(false);
  }
}

/** The main screen's Logout: forget the token and start over at the login screen. */
export function logoutAction(host: SessionHost): void {
  host.connectionMonitor.reset();
  identityGeneration += 1;
  logout();
  host.showScreen("login");
  host.clearUsername();
  host.clearPassword();
  host.setLoginError("");
  host.resetWorkspace();
  host.connectionMonitor.start();
}
