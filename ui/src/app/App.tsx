import { useCallback, useState } from "react";
import { buildAnalysisRequest } from "../analysis/request";
import { AnalysisScene } from "../analysis/scene/AnalysisScene";
import { AnalysisScreen } from "./AnalysisScreen";
import { ErrorView } from "./ErrorView";
import { ExplanationBar } from "./ExplanationBar";
import { LoginScreen } from "./LoginScreen";
import { LoginTransition } from "./LoginTransition";
import { MainScreen } from "./MainScreen";
import { useClientContext } from "../context/useClientContext";
import { HistoryScreen } from "../history/HistoryScreen";
import { ResultDialog, type ResultDialogState } from "../result/ResultDialog";
import { agentsOfNetwork, clampManualDensity, pruneSelections } from "../brief/catalogueRules";
import { clearedCatalogue } from "./catalogue";
import { explanationText } from "./explanation";
import { followUpFields, type FollowUpSource } from "./followUp";
import {
  canStart,
  clearedInputs,
  defaultInputs,
  requestFieldsFromInputs,
  type AnalysisInputs,
} from "../brief/runInputs";
import type { Screen } from "./screens";
import { startAnalysis } from "./startAnalysis";
import { useConnectionMonitor } from "./useConnectionMonitor";
import { ErrorLogLayer } from "../errors/ErrorLogLayer";
import { REDUCED_MOTION_QUERY, useMediaQuery } from "./useMediaQuery";
import { useRunControl } from "./useRunControl";
import { useSessionFlow } from "./useSessionFlow";
import { UpdateBanner } from "../update/UpdateBanner";
import { useUpdateController } from "../update/useUpdateController";
import { checkOutcomeLine } from "../update/controller";

// What the scene shows before a request was built (a refused start): the request defaults.
const DEFAULT_THRESHOLD = 80;
const DEFAULT_CRITICALITY = 0.5;

/** The application root: owns the screen, the inputs and the run; every screen is a child. */
export function App() {
  const [screen, setScreen] = useState<Screen>("login");
  const [inputs, setInputs] = useState<AnalysisInputs>(defaultInputs);
  const [errorPanelOpen, setErrorPanelOpen] = useState(false);
  // A new analysis or a follow-up opens the main screen at the brief, focused.
  const [briefFocusRequested, setBriefFocusRequested] = useState(false);
  const briefFocused = useCallback(() => setBriefFocusRequested(false), []);
  const { connection, setConnection, monitor } = useConnectionMonitor();
  const { run, setRun, control } = useRunControl(setScreen);
  const reducedMotion = useMediaQuery(REDUCED_MOTION_QUERY);
  const updates = useUpdateController(screen === "main");

  const session = useSessionFlow({
    showScreen: setScreen,
    monitor,
    resetWorkspace: () => {
      control.resetRun();
      session.setCatalogue(clearedCatalogue);
      setInputs(clearedInputs);
      contextActions.reset();
    },
    onAgents: (agents) => setInputs((current) => pruneSelections(current, agents)),
    onDensityBounds: (bounds) => setInputs((current) => clampManualDensity(current, bounds)),
  });
  const { catalogue } = session;
  const theoryAgents = agentsOfNetwork(catalogue.agents, "theory");
  const practicalityAgents = agentsOfNetwork(catalogue.agents, "practicality");
  const contextActions = useClientContext({
    clientId: catalogue.clientId,
    updateSavedData: (update) =>
      session.setCatalogue((current) => ({ ...current, savedData: update(current.savedData) })),
    updateScrapedSources: (update) =>
      session.setCatalogue((current) => ({
        ...current,
        scrapedSources: update(current.scrapedSources),
      })),
  });

  const changeInputs = useCallback(
    (change: Partial<AnalysisInputs>) => setInputs((current) => ({ ...current, ...change })),
    [],
  );
  const showMain = useCallback(() => setScreen("main"), []);
  const showHistory = useCallback(() => setScreen("history"), []);

  function start() {
    void startAnalysis(control, {
      catalogue: {
        theorySummary: catalogue.theorySummary,
        theoryAgentCount: theoryAgents.length,
        practicalityAgentCount: practicalityAgents.length,
      },
      mode: inputs.mode,
      automaticCoverage: inputs.automaticCoverage,
      buildRequest: () =>
        buildAnalysisRequest(
          requestFieldsFromInputs(
            inputs,
            catalogue.savedData.map((entry) => entry.content),
            catalogue.theorySummary,
            catalogue.densityBounds,
          ),
        ),
      setConnection,
    });
  }

  // Called by the history browser with a past analysis.
  function startFollowUp(entry: FollowUpSource) {
    changeInputs({ ...followUpFields(entry), contextPanelOpen: true });
    setRun((view) => ({ ...view, errorText: null, pdfError: null }));
    setBriefFocusRequested(true);
    setScreen("main");
  }

  const closeResultDialog = useCallback(() => {
    setRun((view) => ({ ...view, resultDialogOpen: false }));
    setBriefFocusRequested(true);
    setScreen("main");
  }, [setRun]);

  const changeResultDialog = useCallback(
    (change: Partial<ResultDialogState>) => setRun((view) => ({ ...view, ...change })),
    [setRun],
  );

  const { runState, errorText, result } = run;
  const showErrorView = runState.phase === "done" && !!errorText && !run.resultDialogOpen;

  return (
    <div className={reducedMotion ? "app-root reduced-motion" : "app-root"}>
      {screen === "login" && (
        <LoginScreen
          username={session.username}
          onUsernameChange={session.setUsername}
          password={session.password}
          onPasswordChange={session.setPassword}
          onSubmit={session.submit}
          error={session.loginError}
          isLoading={session.loginBusy}
          connectionStatus={connection}
          onServerUrlChange={monitor.restart}
          onCheckForUpdatesNow={() => void updates.checkForUpdate()}
          updateCheckLine={checkOutcomeLine(updates.checkOutcome, updates.checking)}
        />
      )}
      {screen === "login_fade_out" && (
        <LoginTransition username={session.username} onDone={showMain} />
      )}
      {screen === "main" && (
        <MainScreen
          connection={connection}
          inputs={inputs}
          onInputsChange={changeInputs}
          catalogue={catalogue}
          contextActions={contextActions}
          canStart={canStart(
            inputs,
            connection === "connected",
            theoryAgents.map((agent) => agent.id),
          )}
          onStart={start}
          onHistory={showHistory}
          onLogout={session.logout}
          focusBrief={briefFocusRequested}
          onBriefFocused={briefFocused}
        />
      )}
      {screen === "history" && <HistoryScreen onBack={showMain} onFollowUp={startFollowUp} />}
      {screen === "analysis" && (
        <AnalysisScreen
          mode={inputs.mode}
          runNumber={runState.runNumber}
          onCancel={() => control.cancelAnalysis()}
        >
          <AnalysisScene
            runState={runState}
            problemStatement={inputs.problemStatement}
            practicalityAgents={practicalityAgents}
            criticality={run.lastRequest?.practicality_criticality ?? DEFAULT_CRITICALITY}
            threshold={run.lastRequest?.feasibility_threshold ?? DEFAULT_THRESHOLD}
            reducedMotion={reducedMotion}
            stoppedPhase={run.stoppedPhase}
          />
          {showErrorView && <ErrorView errorText={errorText} onReturn={showMain} />}
          {run.resultDialogOpen && result && (
            <ResultDialog
              result={result}
              lastRequest={run.lastRequest}
              inputs={inputs}
              state={run}
              onStateChange={changeResultDialog}
              onClose={closeResultDialog}
            />
          )}
        </AnalysisScreen>
      )}
      {updates.updateAvailable && <UpdateBanner {...updates} />}
      <ErrorLogLayer open={errorPanelOpen} onOpenChange={setErrorPanelOpen} />
      <ExplanationBar
        text={explanationText({
          screen,
          connectionStatus: connection,
          mode: inputs.mode,
          effort: inputs.effort,
          runState,
          errorText,
          result,
        })}
      />
    </div>
  );
}
