import { useState } from "react";
import { act, cleanup, fireEvent, render, screen } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, test, vi } from "vitest";
import { AnalysisScreen } from "./AnalysisScreen";
import { ResultDialog } from "../result/ResultDialog";
import { RESULT_DIALOG_DELAY_MS, RunControl, initialRunView } from "./runControl";
import { displayedPhase, type RunEvent } from "../analysis/runState";
import type { Screen } from "./screens";
import { useRunControl } from "./useRunControl";

const COMPLETE: RunEvent = {
  type: "complete",
  analysis_id: "a-1",
  output: {
    id: "a-1",
    termination_reason: "simple_completed",
    recommendations: [{ status: "approved", average_feasibility: 80 }],
  },
};

/** A plain holder for the controller's view, as the root's state would be. */
function holder() {
  const state = { view: initialRunView(), screen: "main" as Screen };
  const control = new RunControl(
    {
      updateRun: (change) => {
        state.view = change(state.view);
      },
      showScreen: (screen) => {
        state.screen = screen;
      },
    },
    () => Date.now(),
  );
  return { state, control };
}

beforeEach(() => {
  vi.useFakeTimers();
});

afterEach(() => {
  cleanup();
  vi.useRealTimers();
});

describe("RunControl", () => {
  test("a complete event shows done at once and opens the dialog 1000 ms later", () => {
    const { state, control } = holder();
    const generation = control.beginRun();
    expect(state.screen).toBe("analysis");
    control.handleAnalysisEvent(COMPLETE, generation);
    expect(state.view.runState.phase).toBe("done");
    expect(state.view.result?.termination_reason).toBe("simple_completed");
    vi.advanceTimersByTime(RESULT_DIALOG_DELAY_MS - 1);
    expect(state.view.resultDialogOpen).toBe(false);
    vi.advanceTimersByTime(1);
    expect(state.view.resultDialogOpen).toBe(true);
    expect(control.pendingTimerCount).toBe(0);
  });

  test("a new run starts with no PDF export busy or failed from the last one", () => {
    const { state, control } = holder();
    control.handleAnalysisEvent(COMPLETE, control.beginRun());
    control.updateRun((view) => ({ ...view, pdfBusy: true, pdfError: "The save failed." }));
    control.beginRun();
    expect(state.view.pdfBusy).toBe(false);
    expect(state.view.pdfError).toBeNull();
  });

  test("events of a stale generation change nothing", () => {
    const { state, control } = holder();
    const first = control.beginRun();
    control.cancelAnalysis();
    const before = state.view;
    control.handleAnalysisEvent({ type: "theory_unit_started", unit_id: "u" }, first);
    control.handleAnalysisEvent(COMPLETE, first);
    control.handleStreamFailure("Stream connection failed", first);
    vi.runAllTimers();
    expect(state.view).toBe(before);

    const second = control.beginRun();
    control.handleAnalysisEvent({ type: "debate_start" }, first);
    expect(state.view.runState.phase).toBe("initializing");
    control.handleAnalysisEvent({ type: "debate_start" }, second);
    expect(state.view.runState.phase).toBe("theory_analyzing");
  });

  test("a timer armed by an older run does nothing after a new start", () => {
    const { state, control } = holder();
    const first = control.beginRun();
    control.handleAnalysisEvent({ type: "practicality_start" }, first);
    expect(state.view.runState).toMatchObject({
      phase: "pass_to_practicality",
      transferring: true,
    });
    const fired = vi.fn();
    control.scheduleRunTimer(first, 10, fired);
    control.beginRun();
    vi.runAllTimers();
    expect(fired).not.toHaveBeenCalled();
    expect(state.view.runState).toMatchObject({ phase: "initializing", transferring: false });
  });

  test("practicality_start switches to voting after 4500 ms", () => {
    const { state, control } = holder();
    const generation = control.beginRun();
    control.handleAnalysisEvent({ type: "practicality_start" }, generation);
    vi.advanceTimersByTime(4499);
    expect(state.view.runState.phase).toBe("pass_to_practicality");
    vi.advanceTimersByTime(1);
    expect(state.view.runState).toMatchObject({
      phase: "practicality_voting",
      transferring: false,
    });
  });

  test("a veto shows the overlay for 3500 ms and restarts the theory network", () => {
    const { state, control } = holder();
    const generation = control.beginRun();
    control.handleAnalysisEvent({ type: "round_start", round: 2, aggregated_count: 5 }, generation);
    control.handleAnalysisEvent({ type: "veto", restart_number: 1 }, generation);
    expect(state.view.runState).toMatchObject({ vetoShowing: true, runNumber: 2, round: 2 });
    vi.advanceTimersByTime(3500);
    expect(state.view.runState).toMatchObject({
      vetoShowing: false,
      phase: "theory_analyzing",
      runNumber: 2,
      round: 0,
      aggregatedCount: 0,
    });
  });

  test("the compression view holds 400 ms, then the displayed phase follows the phase", () => {
    const { state, control } = holder();
    const generation = control.beginRun();
    control.handleAnalysisEvent({ type: "connectivity_aggregating", round: 1 }, generation);
    vi.advanceTimersByTime(50);
    control.handleAnalysisEvent({ type: "pass_to_practicality" }, generation);
    expect(state.view.runState.phase).toBe("pass_to_practicality");
    expect(displayedPhase(state.view.runState)).toBe("connectivity_aggregating");
    vi.advanceTimersByTime(349);
    expect(displayedPhase(state.view.runState)).toBe("connectivity_aggregating");
    vi.advanceTimersByTime(1);
    expect(displayedPhase(state.view.runState)).toBe("pass_to_practicality");
  });

  test("a compression phase that ends the run still lets its hold run out", () => {
    const { state, control } = holder();
    const generation = control.beginRun();
    control.handleAnalysisEvent({ type: "round_start", round: 1 }, generation);
    control.handleAnalysisEvent(COMPLETE, generation);
    expect(displayedPhase(state.view.runState)).toBe("connectivity_aggregating");
    vi.advanceTimersByTime(400);
    expect(displayedPhase(state.view.runState)).toBe("done");
  });

  test.each([
    ["a cancel", (control: RunControl) => control.cancelAnalysis()],
    ["a new start", (control: RunControl) => void control.beginRun()],
    ["a reset", (control: RunControl) => control.resetRun()],
  ])("%s disarms the hold, transfer and veto timers of the old run", (_name, abandon) => {
    const { state, control } = holder();
    const generation = control.beginRun();
    control.handleAnalysisEvent({ type: "round_start", round: 1 }, generation);
    control.handleAnalysisEvent({ type: "practicality_start" }, generation);
    control.handleAnalysisEvent({ type: "veto", restart_number: 1 }, generation);
    abandon(control);
    const before = state.view;
    vi.advanceTimersByTime(5000);
    expect(state.view).toBe(before);
    expect(control.pendingTimerCount).toBe(0);
  });

  test("an error event ends the run with the explained message", () => {
    const { state, control } = holder();
    const generation = control.beginRun();
    control.handleAnalysisEvent({ type: "practicality_unit_started", unit_id: "g1" }, generation);
    control.handleAnalysisEvent(
      { type: "error", error_code: "worker_terminated", detail: "ignored", stage: "practicality" },
      generation,
    );
    expect(state.view.runState.phase).toBe("done");
    expect(state.view.errorText).toMatch(/^\[practicality\] The analysis worker stopped/);
    // The scene stays on the stage the run stopped in; the next start forgets it.
    expect(state.view.stoppedPhase).toBe("practicality_voting");
    control.beginRun();
    expect(state.view.stoppedPhase).toBeNull();
  });

  test("a complete run stopped nowhere", () => {
    const { state, control } = holder();
    const generation = control.beginRun();
    control.handleAnalysisEvent({ type: "round_start", round: 1 }, generation);
    control.handleAnalysisEvent(COMPLETE, generation);
    expect(state.view.stoppedPhase).toBeNull();
  });

  test("a refusal shows the analysis screen with the message and keeps the rest", () => {
    const { state, control } = holder();
    const generation = control.beginRun();
    control.handleAnalysisEvent({ type: "round_start", round: 3, aggregated_count: 4 }, generation);
    control.refuse("No practicality agents configured.");
    expect(state.screen).toBe("analysis");
    expect(state.view.errorText).toBe("No practicality agents configured.");
    expect(state.view.runState).toMatchObject({ phase: "done", round: 3, aggregatedCount: 4 });
  });

  test("cancel raises the generation, clears the timers, aborts the stream and keeps the run state", () => {
    const { state, control } = holder();
    const generation = control.beginRun();
    const abort = vi.fn();
    control.attachStream(generation, abort);
    control.handleAnalysisEvent({ type: "pass_to_practicality" }, generation);
    control.handleAnalysisEvent({ type: "veto", restart_number: 0 }, generation);
    control.cancelAnalysis();
    expect(abort).toHaveBeenCalledTimes(1);
    expect(control.pendingTimerCount).toBe(0);
    expect(control.runGeneration).toBe(generation + 1);
    expect(state.screen).toBe("main");
    expect(state.view.runState).toMatchObject({
      phase: "pass_to_practicality",
      vetoShowing: false,
      transferring: false,
    });
  });

  test("a stream attached for a stale run is aborted at once", () => {
    const { control } = holder();
    const generation = control.beginRun();
    control.cancelAnalysis();
    const abort = vi.fn();
    control.attachStream(generation, abort);
    expect(abort).toHaveBeenCalledTimes(1);
  });

  test("resetRun clears the run and everything shown about it", () => {
    const { state, control } = holder();
    const generation = control.beginRun();
    control.handleAnalysisEvent(COMPLETE, generation);
    control.resetRun();
    vi.runAllTimers();
    expect(state.view).toEqual(initialRunView());
  });
});

/** The analysis screen with its Cancel button and the dialog, driven by the real hook. */
function RunHarness({ expose }: { expose: (control: RunControl) => void }) {
  const [screen, setScreen] = useState<Screen>("analysis");
  const { run, control } = useRunControl(setScreen);
  expose(control);
  return (
    <>
      <p data-testid="screen">{screen}</p>
      <p data-testid="phase">{run.runState.phase}</p>
      {screen === "analysis" && (
        <AnalysisScreen
          mode="simple"
          runNumber={run.runState.runNumber}
          onCancel={() => control.cancelAnalysis()}
        >
          {run.resultDialogOpen && run.result && (
            <ResultDialog
              result={run.result}
              lastRequest={null}
              inputs={{
                problemStatement: "",
                mode: "simple",
                useCaseProfile: "",
                decisionType: "",
              }}
              state={run}
              onStateChange={() => {}}
              onClose={() => setScreen("main")}
            />
          )}
        </AnalysisScreen>
      )}
    </>
  );
}

describe("the analysis screen with the run hook", { timeout: 20_000 }, () => {
  function mount() {
    let control: RunControl | undefined;
    render(<RunHarness expose={(value) => (control = value)} />);
    return () => control!;
  }

  test("Cancel within the 1000 ms delay leaves the dialog closed", () => {
    const control = mount();
    let generation = 0;
    act(() => {
      generation = control().beginRun();
      control().handleAnalysisEvent(COMPLETE, generation);
    });
    expect(screen.getByTestId("phase")).toHaveTextContent("done");
    act(() => vi.advanceTimersByTime(600));
    fireEvent.click(screen.getByRole("button", { name: "Cancel" }));
    expect(screen.getByTestId("screen")).toHaveTextContent("main");
    act(() => vi.advanceTimersByTime(5000));
    expect(screen.queryByRole("dialog")).toBeNull();
  });

  test("without Cancel the dialog opens after 1000 ms; Escape before that does nothing", () => {
    const control = mount();
    act(() => {
      const generation = control().beginRun();
      control().handleAnalysisEvent(COMPLETE, generation);
    });
    fireEvent.keyDown(window, { key: "Escape" });
    expect(screen.getByTestId("screen")).toHaveTextContent("analysis");
    act(() => vi.advanceTimersByTime(RESULT_DIALOG_DELAY_MS));
    expect(screen.getByRole("dialog")).toBeInTheDocument();
    fireEvent.keyDown(window, { key: "Escape" });
    expect(screen.getByTestId("screen")).toHaveTextContent("main");
  });

  test("the RUN badge appears once a veto raised the run number", () => {
    const control = mount();
    act(() => {
      const generation = control().beginRun();
      control().handleAnalysisEvent({ type: "veto", restart_number: 1 }, generation);
    });
    expect(screen.getByText("RUN 2")).toHaveClass("run-badge");
  });

  test("unmounting disposes the controller: nothing fires later", () => {
    let control: RunControl | undefined;
    const { unmount } = render(<RunHarness expose={(value) => (control = value)} />);
    let generation = 0;
    act(() => {
      generation = control!.beginRun();
      control!.handleAnalysisEvent(COMPLETE, generation);
    });
    unmount();
    expect(control!.pendingTimerCount).toBe(0);
    expect(control!.runGeneration).toBeGreaterThan(generation);
  });
});
