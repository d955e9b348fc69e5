import { memo, useLayoutEffect, useRef, useState, type CSSProperties, type RefObject } from "react";
import { PracticalityStage } from "../practicality/PracticalityStage";
import type { PracticalityAgent } from "../practicality/board";
import { ConnectivityStage } from "../rounds/ConnectivityStage";
import { displayedPhase, type AnalysisPhase, type AnalysisRunState } from "../runState";
import { TheoryStage } from "../theory/TheoryStage";
import { AnalysisSceneHeader } from "./AnalysisSceneHeader";
import {
  dominanceOf,
  driftChipCount,
  driftPath,
  sceneCounts,
  type Dominance,
  type DriftPath,
} from "./sceneModel";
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

/**
 * The chips' path while they drift: measured from the panels where they are now laid out, again
 * when the dominant panel changes (the practicality panel moves to the wide column) and when the
 * window is resized.
 */
function useDriftPath(
  grid: RefObject<HTMLDivElement | null>,
  active: boolean,
  dominance: Dominance | null,
) {
  const [path, setPath] = useState<DriftPath | null>(null);
  useLayoutEffect(() => {
    if (!active) return;
    const measure = () => {
      const source = grid.current?.querySelector(".connectivity-stage");
      const target = grid.current?.querySelector(".practicality-stage");
      if (source && target)
        setPath(driftPath(source.getBoundingClientRect(), target.getBoundingClientRect()));
    };
    measure();
    window.addEventListener("resize", measure);
    return () => window.removeEventListener("resize", measure);
  }, [grid, active, dominance]);
  return active ? path : null;
}

const pathStyle = (path: DriftPath | null) =>
  path
    ? ({
        "--drift-from-x": `${path.fromX}px`,
        "--drift-from-y": `${path.fromY}px`,
        "--drift-dx": `${path.dx}px`,
        "--drift-dy": `${path.dy}px`,
      } as CSSProperties)
    : undefined;

/** The live scene: header, the three network panels with the current one dominant, overlays. */
export function AnalysisScene(props: AnalysisSceneProps) {
  const { runState, reducedMotion } = props;
  const shown = displayedPhase(runState);
  const counts = sceneCounts(runState);
  const dominance = dominanceOf(runState);
  const chips =
    runState.transferring && !reducedMotion ? driftChipCount(runState.aggregatedCount) : 0;
  const grid = useRef<HTMLDivElement>(null);
  const path = useDriftPath(grid, chips > 0, dominance);
  return (
    <>
      <AnalysisSceneHeader
        phase={props.stoppedPhase ?? runState.phase}
        problemStatement={props.problemStatement}
        theoryCount={counts.theory}
        synthesisCount={counts.synthesis}
        validationCount={counts.validation}
      />
      <div ref={grid} className={dominance ? `analysis-grid ${dominance}` : "analysis-grid"}>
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
        <div className="drift-orbit" aria-hidden="true" style={pathStyle(path)}>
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
