import { memo, useEffect, useLayoutEffect, useRef, useState } from "react";
import { RichText } from "../../report/text";
import { nextFrame } from "../frame";
import type { VisualizationSpecRecord } from "../../server/visualizationCache";
import type { RunEvent } from "../runState";
import { SimulationSlot } from "./SimulationSlot";
import type { DataReference, TheoryUnit } from "./theoryUnits";

const MAX_PILLS = 4;
/**
 * The stream draws the end of a long thinking text: it follows the end anyway, and drawing a
 * bounded part keeps each animation frame's work bounded however long the units think.
 */
export const THINKING_SHOWN_CHARS = 4000;
/** The stream follows new text while the reader is this close to its end. */
const FOLLOW_SLACK_PX = 24;
/** A stream this close to the view counts as in view, so it is drawn before it scrolls in. */
const IN_VIEW_MARGIN_PX = 200;

export interface TheoryTileProps {
  unit: TheoryUnit;
  wide: boolean;
  tall: boolean;
  focus: boolean;
  spec: VisualizationSpecRecord | null;
  /** The unit's latest simulation event, if any. */
  simulationEvent: RunEvent | null;
  /** The theory events without thinking deltas, which a chart description may select from. */
  theoryEvents: readonly RunEvent[];
}

/**
 * Drawn again only when its own props changed. The event list alone does not count: it grows
 * with every event, and the card reads it only when its unit's simulation changed.
 */
export const TheoryTile = memo(TheoryTileView, (before, after) =>
  (Object.keys(after) as (keyof TheoryTileProps)[]).every(
    (prop) => prop === "theoryEvents" || before[prop] === after[prop],
  ),
);

function TheoryTileView({
  unit,
  wide,
  tall,
  focus,
  spec,
  simulationEvent,
  theoryEvents,
}: TheoryTileProps) {
  const classes = ["theory-unit-tile", `status-${unit.status}`];
  if (wide) classes.push("is-wide");
  if (tall) classes.push("is-tall");
  if (focus) classes.push("is-focus");
  return (
    <article className={classes.join(" ")} tabIndex={0} aria-label={`${unit.name}, ${unit.status}`}>
      <header className="theory-tile-header">
        <div className="theory-tile-titles">
          <h3 className="theory-tile-name">{unit.name}</h3>
          <p className="theory-tile-framework">{unit.frameworkName}</p>
        </div>
        <span className="theory-tile-status">
          <span className={`theory-status-dot ${unit.status}`} aria-hidden="true" />
          {unit.status}
        </span>
      </header>
      <div className="theory-tile-body">
        <ThinkingStream text={unit.thinking} />
        {(unit.visualization || spec) && (
          <SimulationSlot
            unit={unit}
            spec={spec}
            simulationEvent={simulationEvent}
            theoryEvents={theoryEvents}
          />
        )}
        <ProvenanceStrip unit={unit} />
      </div>
    </article>
  );
}

/**
 * The end of a thinking text for display: at most `limit` characters, starting on a paragraph or
 * line. The cut moves forward in steps of half the limit, so while a text grows the shown part
 * keeps its start and its paragraphs: each frame redraws and lays out only the end.
 */
export function thinkingTail(text: string, limit = THINKING_SHOWN_CHARS): string {
  if (text.length <= limit) return text;
  const step = limit / 2;
  const from = Math.floor(Math.ceil((text.length - limit) / step) * step);
  // A break is taken while at least a quarter of the limit follows it.
  const latest = from + step / 2;
  const paragraph = text.indexOf("\n\n", from);
  if (paragraph !== -1 && paragraph < latest) return text.slice(paragraph + 2);
  const line = text.indexOf("\n", from);
  if (line !== -1 && line < latest) return text.slice(line + 1);
  return text.slice(from);
}

/**
 * Redrawn only when its text changed: other tiles' thinking does not re-read this one. A stream
 * out of view keeps the text it drew and is not laid out, until it comes near the view again.
 */
const ThinkingStream = memo(function ThinkingStream({ text }: { text: string }) {
  const box = useRef<HTMLDivElement>(null);
  const following = useRef(true);
  const [inView, setInView] = useState(true);
  // Scrolled at the next frame, when the page is laid out anyway: reading the height during the
  // commit would lay it out once more.
  useLayoutEffect(() => {
    const element = box.current;
    if (!element || !following.current || !inView) return;
    const frame = nextFrame(() => {
      element.scrollTop = element.scrollHeight;
    });
    return frame.cancel;
  }, [text, inView]);
  useEffect(() => {
    const element = box.current;
    if (!element || typeof IntersectionObserver !== "function") return;
    const observer = new IntersectionObserver(
      (entries) => setInView(entries[entries.length - 1].isIntersecting),
      { rootMargin: `${IN_VIEW_MARGIN_PX}px` },
    );
    observer.observe(element);
    return () => observer.disconnect();
  }, []);
  return (
    <div
      ref={box}
      className="theory-thinking-stream"
      onScroll={(event) => {
        const element = event.currentTarget;
        following.current =
          element.scrollHeight - element.scrollTop - element.clientHeight <= FOLLOW_SLACK_PX;
      }}
    >
      <StreamText text={text} live={inView} />
    </div>
  );
});

/** A stream's text; while the stream is out of view, what it drew last stays. */
const StreamText = memo(
  function StreamText({ text }: { text: string; live: boolean }) {
    const shown = thinkingTail(text);
    return (
      <>
        {shown !== text && <p className="theory-thinking-earlier">…</p>}
        {text ? (
          <RichText text={shown} compact />
        ) : (
          <p className="theory-thinking-empty">Waiting for first thought...</p>
        )}
      </>
    );
  },
  (before, after) => before.text === after.text || !after.live,
);

function referenceLabel(reference: DataReference): string {
  return reference.sourcePage !== null && reference.sourcePage !== 0
    ? `${reference.documentName} p.${reference.sourcePage}`
    : reference.documentName;
}

function referenceTooltip(reference: DataReference): string {
  const lines = [referenceLabel(reference)];
  if (reference.score !== null) lines.push(`score ${reference.score.toFixed(2)}`);
  if (reference.preview) lines.push(reference.preview);
  return lines.join("\n");
}

function ProvenanceStrip({ unit }: { unit: TheoryUnit }) {
  const shown = unit.dataReferences.slice(0, MAX_PILLS);
  const more = unit.dataReferences.length - shown.length;
  return (
    <div className="theory-provenance" role="group" aria-label={`${unit.name} provenance`}>
      <span
        className="theory-pill theory-pill-framework"
        title={`Framework: ${unit.frameworkName}`}
      >
        {unit.frameworkName}
      </span>
      {shown.map((reference) => (
        <span key={reference.chunkId} className="theory-pill" title={referenceTooltip(reference)}>
          {referenceLabel(reference)}
        </span>
      ))}
      {more > 0 && <span className="theory-pill theory-pill-more">+{more}</span>}
    </div>
  );
}
