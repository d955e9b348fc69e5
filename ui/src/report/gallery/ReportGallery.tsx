// A page of every report view, fed with a real final record and simulation events of the
// reference server (handed in by the end-to-end suite) beside built-in samples.

import type { ReactNode } from "react";
import { Panel } from "../../kit";
import { normalizeVisualBlocks, VisualGallery } from "../charts";
import { RichText } from "../text";
import { renderVisualizationSpec, SimulationSpectacle, type VisualizationSpec } from "../viz";
import REFERENCE_RESPONSE from "./referenceResponse.md?raw";
import { SAMPLE_SPEC_DATA, SAMPLE_SPECS, SAMPLE_VISUALS } from "./samples";
import "./gallery.css";

export interface GalleryInput {
  /** The final analysis record of a real run. */
  readonly record?: Record<string, unknown>;
  /** Its "theory_unit_simulation" events. */
  readonly simulations?: readonly Record<string, unknown>[];
}

/** The longest model-written text of a record: its final output, else a recommendation. */
export function responseText(record: Record<string, unknown> | undefined): string {
  if (!record) return "";
  const texts: string[] = [];
  const collect = (value: unknown) => {
    if (typeof value === "string") texts.push(value);
    else if (Array.isArray(value)) value.forEach(collect);
    else if (typeof value === "object" && value !== null) Object.values(value).forEach(collect);
  };
  collect(record.final_output);
  return texts.reduce((longest, text) => (text.length > longest.length ? text : longest), "");
}

function Section({ id, title, children }: { id: string; title: string; children: ReactNode }) {
  return (
    <section className="report-gallery-section" aria-labelledby={id}>
      <h2 id={id}>{title}</h2>
      {children}
    </section>
  );
}

export function ReportGallery({ record, simulations = [] }: GalleryInput) {
  // Without a live record, a final response captured from the reference server stands in.
  const text = responseText(record) || REFERENCE_RESPONSE;
  const realVisuals = Array.isArray(record?.response_visuals) ? record.response_visuals : [];
  const firstRecommendation = Array.isArray(record?.recommendations)
    ? record.recommendations[0]
    : undefined;
  const reasoning =
    typeof firstRecommendation === "object" && firstRecommendation !== null
      ? String((firstRecommendation as Record<string, unknown>).reasoning ?? "")
      : "";
  return (
    <main className="report-gallery">
      <h1>Report views</h1>
      <p className="report-gallery-note">
        {record
          ? `Final record ${String(record.id ?? "")} of the reference server, ${text.length.toLocaleString("en-US")} characters of response text.`
          : "No live record was handed in: a captured reference-server response and the built-in samples are shown."}
      </p>

      <Section id="gallery-response" title="Final response">
        <RichText text={text} />
      </Section>

      <Section id="gallery-compact" title="Compact rich text">
        <div className="report-gallery-columns">
          <Panel intent="connectivity" className="report-gallery-panel">
            <RichText text={text} compact maxBlocks={4} maxTableRows={4} />
          </Panel>
          <Panel intent="practicality" className="report-gallery-panel">
            <RichText text={reasoning} compact maxBlocks={5} maxTableRows={4} />
          </Panel>
          <Panel intent="theory" className="report-gallery-panel">
            <RichText text="" compact />
          </Panel>
        </div>
      </Section>

      <Section id="gallery-visuals" title="Visual findings">
        <VisualGallery blocks={normalizeVisualBlocks([...realVisuals, ...SAMPLE_VISUALS])} />
        <VisualGallery blocks={[]} />
      </Section>

      <Section id="gallery-specs" title="Visualization specs">
        {(["theory", "practicality"] as const).map((mode) => (
          <Panel key={mode} intent={mode} className="report-gallery-panel report-gallery-specs">
            {SAMPLE_SPECS.map(({ title, spec }) => (
              <figure key={title} className="report-gallery-spec">
                <figcaption>{title}</figcaption>
                {renderVisualizationSpec(spec, { mode, data: SAMPLE_SPEC_DATA })}
              </figure>
            ))}
          </Panel>
        ))}
      </Section>

      <Section id="gallery-simulations" title="Simulations">
        <Panel intent="theory" className="report-gallery-panel report-gallery-columns">
          {simulations.slice(0, 3).map((event, index) => {
            const visualization = (event.visualization ?? {}) as Record<string, unknown>;
            return (
              <SimulationSpectacle
                key={index}
                name={String(event.unit_name ?? event.agent_name ?? "")}
                data={visualization.visualization_data ?? event.visualization_data}
                spec={(event.visualization_spec ?? undefined) as VisualizationSpec | undefined}
                specData={event}
                event={event}
              />
            );
          })}
          <SimulationSpectacle name="Pending unit" />
          <SimulationSpectacle
            name="Failed unit"
            data={{ kind: "error", error: "The cash model did not converge.", status: "error" }}
          />
        </Panel>
      </Section>
    </main>
  );
}
