import type { AnalysisPhase } from "../runState";
import { SCENE_STEPS, briefLine, sceneHeadingOf, sceneStepOf } from "./sceneModel";

export interface AnalysisSceneHeaderProps {
  phase: AnalysisPhase;
  problemStatement: string;
  theoryCount: number;
  synthesisCount: number;
  validationCount: number;
}

export function AnalysisSceneHeader(props: AnalysisSceneHeaderProps) {
  const current = SCENE_STEPS.findIndex((entry) => entry.step === sceneStepOf(props.phase));
  return (
    <section className="analysis-scene-header" aria-label="Analysis sequence">
      <div className="analysis-scene-copy">
        <p className="analysis-scene-eyebrow">Live analysis</p>
        <h1 className="analysis-scene-heading">{sceneHeadingOf(props.phase)}</h1>
        <p className="analysis-scene-brief">{briefLine(props.problemStatement)}</p>
      </div>
      <ol className="analysis-scene-strip" aria-label="Analysis phases">
        {SCENE_STEPS.map((entry, index) => (
          <li
            key={entry.step}
            className={[
              "analysis-scene-step",
              index === current ? "is-active" : "",
              index < current ? "is-complete" : "",
            ]
              .filter(Boolean)
              .join(" ")}
          >
            {entry.label}
          </li>
        ))}
      </ol>
      <p className="analysis-scene-counts" aria-label="Analysis counts">
        <span>
          theory <strong>{props.theoryCount}</strong>
        </span>
        <span>
          synthesis <strong>{props.synthesisCount}</strong>
        </span>
        <span>
          validation <strong>{props.validationCount}</strong>
        </span>
      </p>
    </section>
  );
}
