/**
 * Run control: the run generation, the run timers and the stream handle of the
 * current analysis. Every stream callback and timer carries the generation it
 * was started under and does nothing once a start, cancel or reset has raised it.
 */

import { describeAnalysisError } from "../analysis/failures";
import { normalizeAnalysisResult, type AnalysisResult } from "../analysis/result";
import type { AnalysisRequest } from "../analysis/request";
import type { FrameScheduler } from "../analysis/frame";
import { stepRunEvent, stepToPhase, type RunStateTimer, type RunStep } from "../analysis/runEvents";
import {
  initialRunState,
  type AnalysisPhase,
  type AnalysisRunState,
  type RunEvent,
} from "../analysis/runState";
import type { Screen } from "./screens";

export const RESULT_DIALOG_DELAY_MS = 1000;

/** Everything the root shows about the current (or last) run. */
export interface RunView {
  runState: AnalysisRunState;
  result: AnalysisResult | null;
  errorText: string | null;
  /** The phase a failed run stopped in (its scene stays on that stage); null otherwise. */
  stoppedPhase: AnalysisPhase | null;
  lastRequest: AnalysisRequest | null;
  resultDialogOpen: boolean;
  runDetailsOpen: boolean;
  pdfBusy: boolean;
  pdfError: string | null;
}

export function initialRunView(): RunView {
  return {
    runState: initialRunState(),
    result: null,
    errorText: null,
    stoppedPhase: null,
    lastRequest: null,
    resultDialogOpen: false,
    runDetailsOpen: false,
    pdfBusy: false,
    pdfError: null,
  };
}

export interface RunControlHost {
  updateRun(change: (view: RunView) => RunView): void;
  showScreen(screen: Screen): void;
}

/** Aborts the running stream. */
export type StreamCancel = () => void;

const textOrUndefined = (value: unknown): string | undefined =>
  typeof value === "string" ? value : undefined;

export class RunControl {
  private generation = 0;
  private readonly timers = new Set<ReturnType<typeof setTimeout>>();
  private cancelStream: StreamCancel | null = null;
  /** The run view as of the latest change; the host is handed each new one. */
  private view: RunView = initialRunView();
  /** The pending end of the compression hold; a new hold or any clear cancels it. */
  private holdTimer: ReturnType<typeof setTimeout> | null = null;
  /** The frame after a hand-over of folded events, and whether events folded since wait for it. */
  private frame: { cancel: () => void } | null = null;
  private behind = false;

  /**
   * With `nextFrame`, an event's change reaches the host at once, and the changes of the events
   * after it together at the frame `nextFrame` waits for: a stream of thousands of events draws
   * the scene once per such frame, not once per network chunk. Without it, every change is
   * handed over at once.
   */
  constructor(
    private readonly host: RunControlHost,
    private readonly now: () => number = () => performance.now(),
    private readonly nextFrame: FrameScheduler | null = null,
  ) {}

  /** Changes the run view now (so the next event folds onto it) and hands it to the host. */
  updateRun(change: (view: RunView) => RunView): void {
    const next = change(this.view);
    if (next === this.view) return;
    this.view = next;
    this.handOver();
  }

  private handOver(): void {
    this.behind = false;
    const view = this.view;
    this.host.updateRun(() => view);
  }

  /** A folded event's view: handed over now, or at the next frame when one went out this frame. */
  private foldedUpdate(next: RunView): void {
    this.view = next;
    if (!this.nextFrame) return this.handOver();
    if (this.frame) {
      this.behind = true;
      return;
    }
    this.handOver();
    this.awaitFrame(this.nextFrame);
  }

  private awaitFrame(nextFrame: FrameScheduler): void {
    this.frame = nextFrame(() => {
      this.frame = null;
      if (!this.behind) return;
      this.handOver();
      this.awaitFrame(nextFrame);
    });
  }

  get runGeneration(): number {
    return this.generation;
  }

  /** Arms a timer whose action runs only while `generation` is still current. */
  scheduleRunTimer(generation: number, delayMs: number, action: () => void): void {
    const timer = setTimeout(() => {
      this.timers.delete(timer);
      if (generation === this.generation) action();
    }, delayMs);
    this.timers.add(timer);
  }

  clearRunTimers(): void {
    for (const timer of this.timers) clearTimeout(timer);
    this.timers.clear();
    this.cancelHoldTimer();
  }

  get pendingTimerCount(): number {
    return this.timers.size;
  }

  /** A start that does not run: the analysis screen shows the message in the error view. */
  refuse(message: string): void {
    this.endRun(this.generation, { errorText: message });
    this.host.showScreen("analysis");
  }

  rememberRequest(request: AnalysisRequest): void {
    this.updateRun((view) => ({ ...view, lastRequest: request }));
  }

  /** Starts a new run: raises the generation, clears the old run and shows the analysis screen. */
  beginRun(): number {
    this.abandonRun();
    this.updateRun((view) => ({
      ...view,
      runState: initialRunState(),
      result: null,
      errorText: null,
      stoppedPhase: null,
      pdfBusy: false,
      pdfError: null,
      resultDialogOpen: false,
      runDetailsOpen: false,
    }));
    this.host.showScreen("analysis");
    return this.generation;
  }

  /** Keeps the stream's cancel handle while its run is current; aborts it otherwise. */
  attachStream(generation: number, cancel: StreamCancel): void {
    if (generation !== this.generation) {
      cancel();
      return;
    }
    this.cancelStream = cancel;
  }

  handleAnalysisEvent(event: RunEvent, generation: number): void {
    if (generation !== this.generation) return;
    if (event.type === "error") {
      const errorText = describeAnalysisError({
        error_code: textOrUndefined(event.error_code),
        detail: textOrUndefined(event.detail),
        message: textOrUndefined(event.message),
        stage: textOrUndefined(event.stage),
      });
      this.endRun(generation, { errorText });
      return;
    }
    if (event.type === "complete") {
      this.endRun(generation, { result: normalizeAnalysisResult(event.output) });
      this.scheduleRunTimer(generation, RESULT_DIALOG_DELAY_MS, () =>
        this.updateRun((view) => ({ ...view, resultDialogOpen: true })),
      );
      return;
    }
    const now = this.now();
    this.applyStep(generation, (state) => stepRunEvent(state, event, now), true);
  }

  /** The stream failed: the run ends like an "error" event, with the stream's message. */
  handleStreamFailure(message: string, generation: number): void {
    if (generation !== this.generation) return;
    this.endRun(generation, { errorText: message });
  }

  cancelAnalysis(): void {
    this.abandonRun();
    this.updateRun((view) => ({
      ...view,
      runState: { ...view.runState, vetoShowing: false, transferring: false },
    }));
    this.host.showScreen("main");
  }

  /** Part of the workspace reset: the run and everything shown about it go back to the start. */
  resetRun(): void {
    this.abandonRun();
    this.updateRun((view) => ({
      ...initialRunView(),
      pdfBusy: view.pdfBusy,
      pdfError: view.pdfError,
    }));
  }

  /** The interface is going away: nothing of the run may fire later. */
  dispose(): void {
    this.abandonRun();
  }

  /** The run ends: phase "done" (the compression hold still runs out) with its result or error. */
  private endRun(generation: number, outcome: Partial<RunView>): void {
    const now = this.now();
    this.updateRun((view) => ({
      ...view,
      ...outcome,
      stoppedPhase: outcome.errorText ? view.runState.phase : null,
    }));
    this.applyStep(generation, (state) => stepToPhase(state, "done", now));
  }

  /** Folds a step into the view and arms the timers it asks for. */
  private applyStep(
    generation: number,
    step: (state: AnalysisRunState) => RunStep,
    fromEvent = false,
  ): void {
    const { state, timers, holdTimer } = step(this.view.runState);
    if (state !== this.view.runState) {
      const next = { ...this.view, runState: state };
      if (fromEvent) this.foldedUpdate(next);
      else this.updateRun(() => next);
    }
    for (const timer of timers) this.armStateTimer(generation, timer);
    if (holdTimer !== null) {
      this.cancelHoldTimer();
      if (holdTimer !== "cancel") this.armHoldTimer(generation, holdTimer);
    }
  }

  private armStateTimer(generation: number, timer: RunStateTimer): void {
    this.scheduleRunTimer(generation, timer.delayMs, () =>
      this.updateRun((view) => ({ ...view, runState: timer.apply(view.runState) })),
    );
  }

  private armHoldTimer(generation: number, timer: RunStateTimer): void {
    this.holdTimer = setTimeout(() => {
      this.holdTimer = null;
      if (generation !== this.generation) return;
      this.updateRun((view) => ({ ...view, runState: timer.apply(view.runState) }));
    }, timer.delayMs);
  }

  private cancelHoldTimer(): void {
    if (this.holdTimer !== null) clearTimeout(this.holdTimer);
    this.holdTimer = null;
  }

  /** Makes every callback and timer of the current run stale and stops its stream. */
  private abandonRun(): void {
    this.generation += 1;
    this.clearRunTimers();
    this.abortStream();
    this.frame?.cancel();
    // A start, cancel or reset hands its new view over next, with any events still waiting.
    this.frame = null;
  }

  private abortStream(): void {
    const cancel = this.cancelStream;
    this.cancelStream = null;
    cancel?.();
  }
}
