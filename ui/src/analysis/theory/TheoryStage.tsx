import { useEffect, useMemo, useRef, useState } from "react";
import { Panel } from "../../kit";
import { nextFrame } from "../frame";
import {
  fetchVisualizationSpec,
  primeVisualizationSpec,
  type VisualizationSpecRecord,
} from "../../server/visualizationCache";
import type { EventLog } from "../eventLog";
import type { AnalysisPhase, RunEvent } from "../runState";
import { useLiveAnnouncement } from "../scene/useLiveAnnouncement";
import { pickTheoryEmphasis, type TheoryEmphasis } from "./emphasis";
import { specForUnit, specNeeds } from "./specRequests";
import { ThinkingDeltaBuffer } from "./thinkingBuffer";
import { TheoryTile } from "./TheoryTile";
import { unitKey, type TheoryUnit } from "./theoryUnits";
import { foldTheoryLog, withThinking } from "./unitFold";
import "./theory.css";

export interface TheoryStageProps {
  /** The phase with the compression hold applied. */
  phase: AnalysisPhase;
  theoryEvents: EventLog<RunEvent>;
  unitNames: readonly string[];
}

const EMPHASIS_QUIET_MS = 180;
/**
 * New tiles join the grid this many per animation frame: two dozen units that start together
 * would otherwise be laid out for the first time in one long frame.
 */
const NEW_TILES_PER_FRAME = 4;
const NO_EMPHASIS: TheoryEmphasis = { wide: null, tall: null, focus: null };

/**
 * Thinking texts by unit, fed from the deltas through the buffer. The scene is handed new events
 * a few times a second, so the buffer is flushed as each new part of the list is read: the texts
 * reach the tiles in the same redraw as the events, not in a second one a frame later.
 */
function useThinkingTexts(log: EventLog<RunEvent>): ReadonlyMap<string, string> {
  const [reader] = useState(() => new ThinkingReader());
  return reader.read(log);
}

/** Reads a growing theory event list once: each call reads only the events added since the last. */
class ThinkingReader {
  private texts: ReadonlyMap<string, string> = new Map();
  private count = 0;
  private first: RunEvent | undefined;
  private readonly buffer = new ThinkingDeltaBuffer((handed) => {
    this.texts = new Map([...this.texts, ...handed]);
  });

  read(log: EventLog<RunEvent>): ReadonlyMap<string, string> {
    const events = log.shared;
    // A shorter list, or one that starts differently, is a new run or a restart.
    if (log.length < this.count || (this.count > 0 && events[0] !== this.first)) {
      this.count = 0;
      this.buffer.reset();
      this.texts = new Map();
    }
    for (let index = this.count; index < log.length; index += 1) {
      const event = events[index];
      if (event.type === "theory_unit_thinking_delta" && typeof event.delta === "string") {
        if (event.delta.trim() !== "") this.buffer.append(unitKey(event), event.delta);
      }
    }
    this.count = log.length;
    this.first = events[0];
    this.buffer.flush();
    return this.texts;
  }
}

export function TheoryStage({ phase, theoryEvents, unitNames }: TheoryStageProps) {
  const active = phase === "theory_analyzing";
  const thinking = useThinkingTexts(theoryEvents);
  // The units without their thinking, folded from every event but the deltas: the texts come
  // from the buffer, laid over once per frame.
  const fold = foldTheoryLog(theoryEvents, unitNames, "none");
  const folded = fold.current();
  const units = useMemo(() => withThinking(folded, thinking), [folded, thinking]);

  const [emphasis, setEmphasis] = useState<TheoryEmphasis>(NO_EMPHASIS);
  useEffect(() => {
    const timer = setTimeout(() => {
      const next = pickTheoryEmphasis(units);
      // The same picks keep the stage as it is.
      setEmphasis((current) =>
        current.wide === next.wide && current.tall === next.tall && current.focus === next.focus
          ? current
          : next,
      );
    }, EMPHASIS_QUIET_MS);
    return () => clearTimeout(timer);
  }, [units]);

  const revealed = useRevealedCount(units.length);
  const specs = useSpecCache(folded);
  const announcement = useLiveAnnouncement(
    active,
    "Theory network analysis started.",
    "Theory network analysis complete.",
  );

  const counts = { thinking: 0, simulating: 0, produced: 0, sources: 0 };
  for (const unit of units) {
    if (unit.status !== "idle") counts[unit.status] += 1;
    counts.sources += unit.dataReferences.length;
  }

  return (
    <Panel
      intent="theory"
      className={`theory-stage ${active ? "is-active" : "is-collapsed"}`}
      role="region"
      aria-label="Theory Network"
    >
      <p className="visually-hidden" aria-live="polite">
        {announcement}
      </p>
      <header className="stage-header">
        <h2 className="stage-title">Theory Network</h2>
        <p className="stage-meta" aria-label="Theory network activity">
          <span>{counts.thinking} thinking</span>
          <span>{counts.simulating} sim</span>
          <span>{counts.produced} produced</span>
          <span>{counts.sources} sources</span>
        </p>
      </header>
      <div className="theory-stage-grid">
        {active && units.length === 0 && <p className="stage-empty">Generating theory units...</p>}
        {units.slice(0, revealed).map((unit) => (
          <TheoryTile
            key={unit.id}
            unit={unit}
            wide={emphasis.wide === unit.id}
            tall={emphasis.tall === unit.id}
            focus={emphasis.focus === unit.id}
            spec={specForUnit(unit, specs)}
            simulationEvent={fold.latestSimulation(unit.id)}
            theoryEvents={fold.events()}
          />
        ))}
      </div>
    </Panel>
  );
}

/** How many of `total` tiles are shown: new ones join `NEW_TILES_PER_FRAME` per frame. */
function useRevealedCount(total: number): number {
  const [revealed, setRevealed] = useState(Math.min(total, NEW_TILES_PER_FRAME));
  // Fewer units (a restart) start the count again from them.
  if (total < revealed) setRevealed(total);
  useEffect(() => {
    if (revealed >= total) return;
    const frame = nextFrame(() =>
      setRevealed((count) => Math.min(total, count + NEW_TILES_PER_FRAME)),
    );
    return frame.cancel;
  }, [revealed, total]);
  return Math.min(total, revealed);
}

/**
 * The stage's spec cache: specs that came with events are stored as they are, the others are
 * looked up once each (the lookup has its own cache, so a failed one is not asked again).
 */
function useSpecCache(units: readonly TheoryUnit[]) {
  const [specs, setSpecs] = useState<ReadonlyMap<string, VisualizationSpecRecord>>(() => new Map());
  const asked = useRef(new Set<string>());
  const mounted = useRef(true);
  useEffect(() => {
    mounted.current = true;
    return () => {
      mounted.current = false;
    };
  }, []);
  useEffect(() => {
    const found = new Map<string, VisualizationSpecRecord>();
    for (const need of specNeeds(units)) {
      if (need.spec) {
        primeVisualizationSpec(need.spec);
        if (!specs.has(need.key)) found.set(need.key, need.spec);
      } else if (need.request && !specs.has(need.key) && !asked.current.has(need.key)) {
        asked.current.add(need.key);
        const key = need.key;
        void fetchVisualizationSpec(need.request).then((spec) => {
          if (mounted.current && spec) setSpecs((current) => new Map(current).set(key, spec));
        });
      }
    }
    if (found.size > 0) setSpecs((current) => new Map([...current, ...found]));
    // The cache itself is read, not watched: a stored spec must not restart the lookups.
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [units]);
  return specs;
}
