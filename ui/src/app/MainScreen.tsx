import { memo, useCallback } from "react";
import { AdvancedPanel } from "../brief/AdvancedPanel";
import { DecisionBrief } from "../brief/DecisionBrief";
import { RunSetup } from "../brief/RunSetup";
import { automaticValues, effectiveValues, type AnalysisInputs } from "../brief/runInputs";
import { ContextPanel } from "../context/ContextPanel";
import { contextItemCount } from "../context/contextTexts";
import type { ClientContextActions } from "../context/useClientContext";
import { CurrentEventsPanel } from "../currentEvents/CurrentEventsPanel";
import type { ConnectionState } from "../server/connection";
import { agentsOfNetwork } from "../brief/catalogueRules";
import type { Catalogue } from "./catalogue";
import { MainHeader } from "./MainHeader";
import { equalApartFromTypedText } from "./propsEquality";

export const NO_FRAMEWORKS_WARNING =
  "No analysis frameworks are configured. Ask your administrator to upload at least one theory framework.";

export interface MainScreenProps {
  connection: ConnectionState;
  inputs: AnalysisInputs;
  onInputsChange: (change: Partial<AnalysisInputs>) => void;
  catalogue: Catalogue;
  contextActions: ClientContextActions;
  canStart: boolean;
  onStart: () => void;
  onHistory: () => void;
  onLogout: () => void;
  /** The brief is to be brought into view and focused when the screen shows. */
  focusBrief: boolean;
  onBriefFocused: () => void;
}

// Typing in the brief draws the brief again, not the panels beside it.
const QuietHeader = memo(MainHeader);
const QuietCurrentEvents = memo(CurrentEventsPanel);
const QuietAdvancedPanel = memo(AdvancedPanel, equalApartFromTypedText);
const QuietContextPanel = memo(ContextPanel);

/** The client workspace: header, current events, the brief, the run setup and the context. */
export function MainScreen(props: MainScreenProps) {
  const { inputs, onInputsChange, catalogue } = props;
  const changePastedContext = useCallback(
    (pastedContext: string) => onInputsChange({ pastedContext }),
    [onInputsChange],
  );
  const closeContext = useCallback(
    () => onInputsChange({ contextPanelOpen: false }),
    [onInputsChange],
  );
  const theoryAgents = agentsOfNetwork(catalogue.agents, "theory");
  const practicalityAgents = agentsOfNetwork(catalogue.agents, "practicality");
  const { theorySummary, densityBounds } = catalogue;
  return (
    <main className={inputs.contextPanelOpen ? "app-main data-open" : "app-main"}>
      <h1 className="visually-hidden">Sagewell client workspace</h1>
      <QuietHeader
        connection={props.connection}
        onHistory={props.onHistory}
        onLogout={props.onLogout}
      />
      <QuietCurrentEvents connected={props.connection === "connected"} />
      {catalogue.noFrameworksWarning && (
        <div className="setup-warning" role="alert">
          {NO_FRAMEWORKS_WARNING}
        </div>
      )}
      <div className="workspace">
        <DecisionBrief
          problemStatement={inputs.problemStatement}
          onProblemStatementChange={(problemStatement) => onInputsChange({ problemStatement })}
          contextItemCount={contextItemCount(catalogue.savedData.length, inputs.pastedContext)}
          contextOpen={inputs.contextPanelOpen}
          onToggleContext={() => onInputsChange({ contextPanelOpen: !inputs.contextPanelOpen })}
          canStart={props.canStart}
          onStart={props.onStart}
          focusRequested={props.focusBrief}
          onFocused={props.onBriefFocused}
        />
        <RunSetup
          mode={inputs.mode}
          effort={inputs.effort}
          onModeChange={(mode) => onInputsChange({ mode })}
          onEffortChange={(effort) => onInputsChange({ effort })}
          advancedOpen={inputs.advancedOpen}
          onToggleAdvanced={() => onInputsChange({ advancedOpen: !inputs.advancedOpen })}
          advanced={
            <QuietAdvancedPanel
              inputs={inputs}
              onInputsChange={onInputsChange}
              automatic={automaticValues(inputs.mode, inputs.effort, theorySummary, densityBounds)}
              effective={effectiveValues(inputs, theorySummary, densityBounds)}
              bounds={densityBounds}
              theoryAgents={theoryAgents}
              practicalityAgents={practicalityAgents}
              theorySummary={theorySummary}
              theoryAgentCount={theoryAgents.length}
              practicalityAgentCount={practicalityAgents.length}
              savedDataCount={catalogue.savedData.length}
              connection={props.connection}
            />
          }
        />
        {inputs.contextPanelOpen && (
          <QuietContextPanel
            pastedContext={inputs.pastedContext}
            onPastedContextChange={changePastedContext}
            onClose={closeContext}
            clientId={catalogue.clientId}
            role={catalogue.role}
            savedData={catalogue.savedData}
            scrapedSources={catalogue.scrapedSources}
            actions={props.contextActions}
          />
        )}
      </div>
    </main>
  );
}
