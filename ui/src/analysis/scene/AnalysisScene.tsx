import { memo, type CSSProperties } from "react";
import { PracticalityStage } from "../practicality/PracticalityStage";
import type { PracticalityAgent } from "../practicality/board";
import { ConnectivityStage } from "../rounds/ConnectivityStage";
import { displayedPhase, type AnalysisPhase, type AnalysisRunState } from "../runState";
import { TheoryStage } from "../theory/TheoryStage";
import { AnalysisSceneHeader } from "./AnalysisSceneHeader";
import { dominanceOf, driftChipCount, sceneCounts } from "./sceneModel";
import "./scene.css";

export interface AnalysisSceneProps {
  runState: AnalysisRunState;
  problemStatement: string;
  practicalityAgents: readonly PracticalityAgent[];
  /** Validation strictness, 0 to 1. */
  criticality: number;
  /** The run's effective validation threshold, 1 to 100. */
  threshold: number;
  reducedMotion: boolean;
  /** The phase a failed run stopped in: the scene header stays on its stage. */
  stoppedPhase?: AnalysisPhase | null;
}

/**
 * Each network panel is drawn again only when its own inputs changed: while the later phases
 * stream, the theory field's two dozen tiles are left as they are.
 */
const TheoryPanel = memo(TheoryStage);
const ConnectivityPanel = memo(ConnectivityStage);
const PracticalityPanel = memo(PracticalityStage);

/** Seconds after the overlay appears at which each solution chip starts its drift. */
const DRIFT_DELAYS_S = [0, 0.9, 1.8];

/** The live scene: header, the three network panels with the current one dominant, overlays. */
export function AnalysisScene(props: AnalysisSceneProps) {
  const { runState, reducedMotion } = props;
  const shown = displayedPhase(runState);
  const counts = sceneCounts(runState);
  const dominance = dominanceOf(runState);
  const chips =
    runState.transferring && !reducedMotion ? driftChipCount(runState.aggregatedCount) : 0;
  return (
    <>
      <AnalysisSceneHeader
        phase={props.stoppedPhase ?? runState.phase}
        problemStatement={props.problemStatement}
        theoryCount={counts.theory}
        synthesisCount={counts.synthesis}
        validationCount={counts.validation}
      />
      <div className={dominance ? `analysis-grid ${dominance}` : "analysis-grid"}>
        <TheoryPanel
          phase={shown}
          theoryEvents={runState.theoryEvents}
          unitNames={runState.unitNames}
        />
        <ConnectivityPanel
          phase={shown}
          theoryEvents={runState.theoryEvents}
          unitNames={runState.unitNames}
          round={runState.round}
          aggregatedCount={runState.aggregatedCount}
          syntheses={runState.syntheses}
        />
        <PracticalityPanel
          phase={runState.phase}
          agents={props.practicalityAgents}
          practicalityEvents={runState.practicalityEvents}
          legacyScores={runState.legacyScores}
          activeAgent={runState.activePracticalityAgent}
          criticality={props.criticality}
          threshold={props.threshold}
          syntheses={runState.syntheses}
        />
      </div>
      {chips > 0 && (
        <div className="drift-orbit" aria-hidden="true">
          {DRIFT_DELAYS_S.slice(0, chips).map((delay, index) => (
            <span
              key={index}
              className="drift-chip"
              style={{ "--drift-delay": `${delay}s` } as CSSProperties}
            >
              Solution {index + 1}
            </span>
          ))}
        </div>
      )}
      {runState.vetoShowing && (
        <div
          className={reducedMotion ? "veto-overlay is-still" : "veto-overlay"}
          role="alert"
          aria-live="assertive"
        >
          <p className="veto-word">RESTART</p>
          <p className="veto-caption">
            {reducedMotion
              ? `Restart ${runState.runNumber} — no recommendations passed threshold`
              : "No recommendations passed threshold — restarting analysis"}
          </p>
        </div>
      )}
    </>
  );
}
