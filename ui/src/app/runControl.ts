/**
 * Run control: the run generation, the run timers and the stream handle of the
 * current analysis. Every stream callback and timer carries the generation it
 * was started under and does nothing once a start, cancel or reset has raised it.
 */

import { describeAnalysisError } from "../analysis/failures";
import { normalizeAnalysisResult, type AnalysisResult } from "../analysis/result";
import type { AnalysisRequest } from "../analysis/request";
import { applyRunEvent, timersForEvent } from "./runEvents";
import { initialRunState, type AnalysisRunState, type RunEvent } from "./runState";
import type { Screen } from "./screens";

export const RESULT_DIALOG_DELAY_MS = 1000;

/** Everything the root shows about the current (or last) run. */
export interface RunView {
  runState: AnalysisRunState;
  result: AnalysisResult | null;
  errorText: string | null;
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

function withPhaseDone(view: RunView): RunView {
  return { ...view, runState: { ...view.runState, phase: "done" } };
}

export class RunControl {
  private generation = 0;
  private readonly timers = new Set<ReturnType<typeof setTimeout>>();
  private cancelStream: StreamCancel | null = null;

  constructor(private readonly host: RunControlHost) {}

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
  }

  get pendingTimerCount(): number {
    return this.timers.size;
  }

  /** A start that does not run: the analysis screen shows the message in the error view. */
  refuse(message: string): void {
    this.host.updateRun((view) => withPhaseDone({ ...view, errorText: message }));
    this.host.showScreen("analysis");
  }

  rememberRequest(request: AnalysisRequest): void {
    this.host.updateRun((view) => ({ ...view, lastRequest: request }));
  }

  /** Starts a new run: raises the generation, clears the old run and shows the analysis screen. */
  beginRun(): number {
    this.abandonRun();
    this.host.updateRun((view) => ({
      ...view,
      runState: initialRunState(),
      result: null,
      errorText: null,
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
      this.host.updateRun((view) => withPhaseDone({ ...view, errorText }));
      return;
    }
    if (event.type === "complete") {
      const result = normalizeAnalysisResult(event.output);
      this.host.updateRun((view) => withPhaseDone({ ...view, result }));
      this.scheduleRunTimer(generation, RESULT_DIALOG_DELAY_MS, () =>
        this.host.updateRun((view) => ({ ...view, resultDialogOpen: true })),
      );
      return;
    }
    this.host.updateRun((view) => {
      const runState = applyRunEvent(view.runState, event);
      return runState === view.runState ? view : { ...view, runState };
    });
    for (const timer of timersForEvent(event)) {
      this.scheduleRunTimer(generation, timer.delayMs, () =>
        this.host.updateRun((view) => ({ ...view, runState: timer.apply(view.runState) })),
      );
    }
  }

  /** The stream failed: the run ends like an "error" event, with the stream's message. */
  handleStreamFailure(message: string, generation: number): void {
    if (generation !== this.generation) return;
    this.host.updateRun((view) => withPhaseDone({ ...view, errorText: message }));
  }

  cancelAnalysis(): void {
    this.abandonRun();
    this.host.updateRun((view) => ({
      ...view,
      runState: { ...view.runState, vetoShowing: false, transferring: false },
    }));
    this.host.showScreen("main");
  }

  /** Part of the workspace reset: the run and everything shown about it go back to the start. */
  resetRun(): void {
    this.abandonRun();
    this.host.updateRun((view) => ({
      ...initialRunView(),
      pdfBusy: view.pdfBusy,
      pdfError: view.pdfError,
    }));
  }

  /** The interface is going away: nothing of the run may fire later. */
  dispose(): void {
    this.abandonRun();
  }

  /** Makes every callback and timer of the current run stale and stops its stream. */
  private abandonRun(): void {
    this.generation += 1;
    this.clearRunTimers();
    this.abortStream();
  }

  private abortStream(): void {
    const cancel = this.cancelStream;
    this.cancelStream = null;
    cancel?.();
  }
}
