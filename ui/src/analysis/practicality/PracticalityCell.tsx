import { useRef } from "react";
import { RichText } from "../../report/text";
import { renderVisualizationSpec, type VisualizationSpec } from "../../report/viz";
import { ruleAsPlainText, scoreLabel, shortenText, type PracticalityUnit } from "./board";

export interface PracticalityCellProps {
  unit: PracticalityUnit;
  criticalityPercent: number;
  /** The one expanded reference ("unit id:claim id"), or null. */
  expandedKey: string | null;
  onExpand: (key: string | null) => void;
}

export function PracticalityCell({
  unit,
  criticalityPercent,
  expandedKey,
  onExpand,
}: PracticalityCellProps) {
  const referenceKey = `${unit.id}:${unit.claim?.id ?? "pending"}`;
  const expanded = expandedKey === referenceKey;
  const claim = unit.claim;
  const pointerFocus = useRef(false);
  return (
    <article
      className={`practicality-cell status-${unit.status} verdict-${unit.verdict}`}
      tabIndex={0}
      data-testid="practicality-cell"
      data-unit-id={unit.id}
    >
      <header className="practicality-cell-header">
        <h3 className="practicality-cell-name">{unit.name}</h3>
        <p className="practicality-cell-rule">{shortenText(ruleAsPlainText(unit.rule), 96)}</p>
        <span
          className="practicality-criticality"
          role="img"
          aria-label={`Criticality ${criticalityPercent} percent`}
        >
          <span
            className="practicality-criticality-fill"
            style={{ width: `${criticalityPercent}%` }}
          />
        </span>
      </header>
      <div className="practicality-cell-verdict" role="group" aria-label={`${unit.name} verdict`}>
        <span className={`practicality-verdict practicality-verdict-${unit.verdict}`}>
          {unit.verdict}
        </span>
        <span className="practicality-score">{scoreLabel(unit.score)}</span>
      </div>
      <div className="practicality-rationale" role="group" aria-label={`${unit.name} rationale`}>
        {unit.justification ? (
          <RichText text={unit.justification} compact maxBlocks={5} maxTableRows={4} />
        ) : (
          <p>{unit.status === "evaluating" ? "Evaluation in progress." : "Awaiting verdict."}</p>
        )}
      </div>
      {unit.visualizationSpec && (
        <GateChart unit={unit} spec={unit.visualizationSpec as VisualizationSpec} />
      )}
      <footer className="practicality-cell-footer">
        <button
          type="button"
          className="practicality-claim"
          aria-expanded={expanded}
          title={claim?.excerpt || "Synthesis claim not yet available."}
          onPointerDown={() => (pointerFocus.current = true)}
          onFocus={() => {
            // Focus from the keyboard shows the reference; a click's own focus leaves that
            // to the click, which toggles it.
            if (!pointerFocus.current) onExpand(referenceKey);
            pointerFocus.current = false;
          }}
          onClick={() => {
            pointerFocus.current = false;
            onExpand(expanded ? null : referenceKey);
          }}
        >
          {claim ? claim.title || claim.id : "synthesis pending"}
        </button>
        {expanded && (
          <p className="practicality-chain">
            chain{" "}
            {claim && claim.contributingUnits.length > 0 ? (
              claim.contributingUnits.map((name) => <strong key={name}>{name}</strong>)
            ) : (
              <strong>pending</strong>
            )}
          </p>
        )}
      </footer>
    </article>
  );
}

/** The gate's chart, drawn from its vote; its figures in words when the chart cannot be drawn. */
function GateChart({ unit, spec }: { unit: PracticalityUnit; spec: VisualizationSpec }) {
  const data = unit.visualizationData;
  const chart = renderVisualizationSpec(spec, {
    mode: "practicality",
    data: data ?? unit,
    event: data ?? undefined,
  });
  return (
    <section className="practicality-viz-slot" aria-label={`${unit.name} visualization`}>
      {chart ??
        (data && (
          <p className="practicality-viz-figures">
            <span>risks {data.risks}</span>
            <span>challenges {data.challenges}</span>
            <span>mitigations {data.mitigations}</span>
          </p>
        ))}
    </section>
  );
}
