import { useCallback, useEffect, useRef, useState } from "react";
import { getDensityBounds } from "../server/apiClient";
import { logoutAction, restoreSession, submitLogin, type SessionHost } from "../server/session";
import { leaveKeyringNotice } from "../server/keyringNotice";
import { boundsFromServer, theoryKnowledgeBaseIds } from "../brief/catalogueRules";
import { initialCatalogue, type Catalogue } from "./catalogue";
import type { DensityBoundsRange } from "../brief/runInputs";
import type { Screen } from "./screens";

export interface SessionFlowOptions {
  showScreen: (screen: Screen) => void;
  monitor: SessionHost["connectionMonitor"];
  /** Clears the session-bound data and the run (the root's workspace reset). */
  resetWorkspace: () => void;
  /** The agent list changed (selections are pruned to it). */
  onAgents: (agents: Catalogue["agents"]) => void;
  /** New density bounds arrived (the manual density is clamped into them). */
  onDensityBounds: (bounds: DensityBoundsRange) => void;
}

/** Login fields, the session's catalogue and the three session sequences wired to the root. */
export function useSessionFlow(options: SessionFlowOptions) {
  const [username, setUsername] = useState("");
  const [password, setPassword] = useState("");
  const [loginError, setLoginError] = useState("");
  const [loginBusy, setLoginBusy] = useState(false);
  const [catalogue, setCatalogue] = useState<Catalogue>(initialCatalogue);

  // The sequences outlive renders; they reach the latest callbacks through this ref.
  const optionsRef = useRef(options);
  useEffect(() => {
    optionsRef.current = options;
  });

  const [host] = useState<SessionHost>(() => {
    const patch = (change: Partial<Catalogue>) =>
      setCatalogue((current) => ({ ...current, ...change }));
    return {
      showScreen: (screen) => {
        if (screen !== "login") leaveKeyringNotice();
        optionsRef.current.showScreen(screen);
      },
      setAgents: (agents) => {
        patch({ agents });
        optionsRef.current.onAgents(agents);
      },
      setNoTheoryAgents: (noFrameworksWarning) => patch({ noFrameworksWarning }),
      setTheorySummary: (theorySummary) => patch({ theorySummary }),
      setClientId: (clientId) => patch({ clientId: clientId ?? null }),
      setRole: (role) => patch({ role: role ?? null }),
      setSavedData: (savedData) => patch({ savedData }),
      setScrapedSources: (scrapedSources) => patch({ scrapedSources }),
      setLoginError,
      setLoginBusy,
      clearUsername: () => setUsername(""),
      clearPassword: () => setPassword(""),
      resetWorkspace: () => optionsRef.current.resetWorkspace(),
      startDensityBounds: (agents) => {
        const ids = theoryKnowledgeBaseIds(agents);
        if (ids.length === 0) return;
        void getDensityBounds(ids).then((answer) => {
          const bounds = boundsFromServer(answer);
          if (!bounds) return;
          patch({ densityBounds: bounds });
          optionsRef.current.onDensityBounds(bounds);
        });
      },
      connectionMonitor: {
        reset: () => optionsRef.current.monitor.reset(),
        start: () => optionsRef.current.monitor.start(),
      },
    };
  });

  // Once per interface: a stored token leads straight to the main screen.
  const restoreStarted = useRef(false);
  useEffect(() => {
    if (restoreStarted.current) return;
    restoreStarted.current = true;
    void restoreSession(host);
  }, [host]);

  // Keeps its identity, so the header is not drawn again with every keystroke of the brief.
  const logout = useCallback(() => logoutAction(host), [host]);

  return {
    username,
    setUsername,
    password,
    setPassword,
    loginError,
    loginBusy,
    catalogue,
    setCatalogue,
    submit: (serverUrl: string) => void submitLogin(host, { username, password }, serverUrl),
    logout,
  };
}
