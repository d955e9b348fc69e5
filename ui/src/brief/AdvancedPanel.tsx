import "./advanced.css";
import type { Agent, TheorySummary } from "../server/apiClient";
import { ParameterControl } from "./ParameterControl";
import { SliderField } from "./SliderField";
import {
  type AnalysisInputs,
  type AutomaticValues,
  type AutoParameter,
  type DensityBoundsRange,
} from "./runInputs";
import { grouped, toggleAutomatic } from "./sliderRules";
import { SystemDetails, type SystemDetailsProps } from "./SystemDetails";

const PROFILE_OPTIONS: ReadonlyArray<[string, string]> = [
  ["", "Automatic"],
  ["small_business", "Small Business"],
  ["individual_career", "Individual / Career"],
  ["enterprise", "Enterprise"],
];
const DECISION_OPTIONS: ReadonlyArray<[string, string]> = [
  ["", "Automatic"],
  ["market_entry", "Market Entry"],
  ["m_and_a", "M&A"],
  ["pricing", "Pricing"],
  ["business_model_change", "Business Model Change"],
];

type AutoKey =
  "conclusionTarget" | "validationThreshold" | "knowledgeDensity" | "frameworkRelevance";

export interface AdvancedPanelProps extends Omit<SystemDetailsProps, "mode" | "effort"> {
  inputs: AnalysisInputs;
  onInputsChange: (change: Partial<AnalysisInputs>) => void;
  automatic: AutomaticValues;
  effective: AutomaticValues;
  bounds: DensityBoundsRange;
  theoryAgents: readonly Agent[];
  practicalityAgents: readonly Agent[];
  theorySummary: TheorySummary | null;
}

/** Automatic settings, routing and system details of the next run. */
export function AdvancedPanel(props: AdvancedPanelProps) {
  const { inputs, onInputsChange, automatic, effective, bounds } = props;

  const setManual = (key: AutoKey, manual: number) =>
    onInputsChange({ [key]: { ...inputs[key], manual } } as Partial<AnalysisInputs>);
  const toggle = (key: AutoKey) =>
    onInputsChange({
      [key]: toggleAutomatic(inputs[key] as AutoParameter, automatic[key]),
    } as Partial<AnalysisInputs>);
  const tick = (key: "selectedTheoryAgentIds" | "selectedPracticalityAgentIds", id: string) => {
    const current = inputs[key];
    onInputsChange({
      [key]: current.includes(id) ? current.filter((other) => other !== id) : [...current, id],
    });
  };

  return (
    <div className="advanced-panel">
      <section className="advanced-section" aria-labelledby="advanced-automatic">
        <h3 id="advanced-automatic" className="advanced-title">
          Automatic settings
        </h3>
        <div className="parameter-stack" role="group" aria-label="Advanced run parameters">
          <ParameterControl
            label="Conclusion target"
            valueText={String(effective.conclusionTarget)}
            auto={inputs.conclusionTarget.auto}
            onToggleAuto={() => toggle("conclusionTarget")}
          >
            <SliderField
              label="Conclusion target"
              value={inputs.conclusionTarget.manual}
              min={1}
              max={10}
              step={1}
              lowLabel="Fewer"
              highLabel="More"
              onChange={(value) => setManual("conclusionTarget", value)}
            />
          </ParameterControl>
          <ParameterControl
            label="Validation threshold"
            valueText={`${effective.validationThreshold}/100`}
            auto={inputs.validationThreshold.auto}
            onToggleAuto={() => toggle("validationThreshold")}
          >
            <SliderField
              label="Validation threshold"
              value={inputs.validationThreshold.manual}
              min={1}
              max={100}
              step={1}
              lowLabel="Lenient"
              highLabel="Strict"
              onChange={(value) => setManual("validationThreshold", value)}
            />
          </ParameterControl>
          {inputs.automaticCoverage && (
            <ParameterControl
              label="Knowledge density"
              valueText={`${grouped(effective.knowledgeDensity)} tokens`}
              auto={inputs.knowledgeDensity.auto}
              onToggleAuto={() => toggle("knowledgeDensity")}
            >
              <SliderField
                label="Knowledge density"
                value={inputs.knowledgeDensity.manual}
                min={bounds.min}
                max={bounds.max}
                step={500}
                lowLabel={grouped(bounds.min)}
                highLabel={grouped(bounds.max)}
                onChange={(value) => setManual("knowledgeDensity", value)}
              />
            </ParameterControl>
          )}
          <ParameterControl
            label="Framework relevance"
            valueText={`${Math.round(effective.frameworkRelevance * 100)}%`}
            auto={inputs.frameworkRelevance.auto}
            onToggleAuto={() => toggle("frameworkRelevance")}
          >
            <SliderField
              label="Framework relevance"
              value={Math.round(inputs.frameworkRelevance.manual * 100)}
              min={0}
              max={100}
              step={5}
              lowLabel="Include all"
              highLabel="Most relevant"
              onChange={(percent) => setManual("frameworkRelevance", percent / 100)}
            />
          </ParameterControl>
        </div>
      </section>

      <section className="advanced-section" aria-labelledby="advanced-routing">
        <h3 id="advanced-routing" className="advanced-title">
          Routing <span className="advanced-badge">Advanced</span>
        </h3>
        <div className="routing-switch-row">
          <button
            type="button"
            className={inputs.automaticCoverage ? "toggle-switch active" : "toggle-switch"}
            aria-pressed={inputs.automaticCoverage}
            aria-label="Dynamic density mode"
            onClick={() => onInputsChange({ automaticCoverage: !inputs.automaticCoverage })}
          >
            <span className="toggle-knob" />
          </button>
          <span>Let Sagewell choose framework coverage</span>
        </div>
        <SliderField
          label="Similarity threshold"
          value={inputs.similarityThreshold}
          min={0}
          max={1}
          step={0.05}
          lowLabel="Low similarity"
          highLabel="High similarity"
          onChange={(similarityThreshold) => onInputsChange({ similarityThreshold })}
        />
        <SliderField
          label="Revision strength"
          value={inputs.revisionStrength}
          min={0}
          max={1}
          step={0.05}
          lowLabel="Preserve original"
          highLabel="Heavy revision"
          onChange={(revisionStrength) => onInputsChange({ revisionStrength })}
        />
        <SliderField
          label="Validation strictness"
          value={inputs.validationStrictness}
          min={0}
          max={1}
          step={0.05}
          lowLabel="Lenient"
          highLabel="Harsh"
          onChange={(validationStrictness) => onInputsChange({ validationStrictness })}
        />
        <ChoiceSelect
          label="Use-case profile"
          options={PROFILE_OPTIONS}
          value={inputs.useCaseProfile}
          onChange={(useCaseProfile) => onInputsChange({ useCaseProfile })}
        />
        <ChoiceSelect
          label="Decision type"
          options={DECISION_OPTIONS}
          value={inputs.decisionType}
          onChange={(decisionType) => onInputsChange({ decisionType })}
        />
        {!inputs.automaticCoverage && props.theoryAgents.length > 0 && (
          <AgentChecklist
            title="Theory units"
            agents={props.theoryAgents}
            selected={inputs.selectedTheoryAgentIds}
            onTick={(id) => tick("selectedTheoryAgentIds", id)}
          />
        )}
        {props.practicalityAgents.length > 0 && (
          <AgentChecklist
            title="Practicality units"
            agents={props.practicalityAgents}
            selected={inputs.selectedPracticalityAgentIds}
            onTick={(id) => tick("selectedPracticalityAgentIds", id)}
          />
        )}
      </section>

      <SystemDetails
        theoryAgentCount={props.theoryAgentCount}
        practicalityAgentCount={props.practicalityAgentCount}
        theorySummary={props.theorySummary}
        savedDataCount={props.savedDataCount}
        mode={inputs.mode}
        effort={inputs.effort}
        connection={props.connection}
      />
    </div>
  );
}

function ChoiceSelect(props: {
  label: string;
  options: ReadonlyArray<[string, string]>;
  value: string;
  onChange: (value: string) => void;
}) {
  return (
    <label className="routing-select">
      <span className="setup-label">{props.label}</span>
      <select
        className="ui-select"
        value={props.value}
        onChange={(event) => props.onChange(event.target.value)}
      >
        {props.options.map(([value, text]) => (
          <option key={value} value={value}>
            {text}
          </option>
        ))}
      </select>
    </label>
  );
}

function AgentChecklist(props: {
  title: string;
  agents: readonly Agent[];
  selected: readonly string[];
  onTick: (id: string) => void;
}) {
  return (
    <fieldset className="agent-checklist">
      <legend className="setup-label">{props.title}</legend>
      {props.agents.map((agent) => (
        <label key={agent.id} className="agent-check">
          <input
            type="checkbox"
            checked={props.selected.includes(agent.id)}
            onChange={() => props.onTick(agent.id)}
          />
          <span>{agent.name}</span>
        </label>
      ))}
    </fieldset>
  );
}
