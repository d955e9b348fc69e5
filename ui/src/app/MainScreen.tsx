import type { ConnectionState } from "../server/connection";
import { ContextPanel } from "./ContextPanel";
import { DecisionBrief } from "./DecisionBrief";
import { MainHeader } from "./MainHeader";
import { RunSetup } from "./RunSetup";
import { CurrentEventsSlot } from "./placeholderSlots";
import type { AnalysisInputs } from "./runInputs";

export const NO_FRAMEWORKS_WARNING =
  "No analysis frameworks are configured. Ask your administrator to upload at least one theory framework.";

export interface MainScreenProps {
  connection: ConnectionState;
  inputs: AnalysisInputs;
  onInputsChange: (change: Partial<AnalysisInputs>) => void;
  savedDataCount: number;
  noFrameworksWarning: boolean;
  canStart: boolean;
  onStart: () => void;
  onHistory: () => void;
  onLogout: () => void;
}

/** The client workspace: header, current events, the brief and the run setup. */
export function MainScreen(props: MainScreenProps) {
  const { inputs, onInputsChange } = props;
  const contextItems = props.savedDataCount + (inputs.pastedContext.trim() ? 1 : 0);
  return (
    <div className={inputs.contextPanelOpen ? "app-main data-open" : "app-main"}>
      <MainHeader
        connection={props.connection}
        onHistory={props.onHistory}
        onLogout={props.onLogout}
      />
      <CurrentEventsSlot />
      {props.noFrameworksWarning && (
        <div className="setup-warning" role="alert">
          {NO_FRAMEWORKS_WARNING}
        </div>
      )}
      <div className="workspace">
        <DecisionBrief
          problemStatement={inputs.problemStatement}
          onProblemStatementChange={(problemStatement) => onInputsChange({ problemStatement })}
          contextItemCount={contextItems}
          contextOpen={inputs.contextPanelOpen}
          onToggleContext={() => onInputsChange({ contextPanelOpen: !inputs.contextPanelOpen })}
          canStart={props.canStart}
          onStart={props.onStart}
        />
        <RunSetup
          mode={inputs.mode}
          effort={inputs.effort}
          onModeChange={(mode) => onInputsChange({ mode })}
          onEffortChange={(effort) => onInputsChange({ effort })}
        />
        {inputs.contextPanelOpen && (
          <ContextPanel
            pastedContext={inputs.pastedContext}
            onPastedContextChange={(pastedContext) => onInputsChange({ pastedContext })}
            onClose={() => onInputsChange({ contextPanelOpen: false })}
          />
        )}
      </div>
    </div>
  );
}
