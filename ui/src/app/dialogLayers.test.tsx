// Escape with the error log panel over the result dialog closes the panel alone.
import { fireEvent, render, screen } from "@testing-library/react";
import { expect, it, vi } from "vitest";
import { normalizeAnalysisResult } from "../analysis/result";
import { ErrorLogPanel } from "../errors/ErrorLogPanel";
import { ResultDialog } from "../result/ResultDialog";

function Dialogs(props: {
  panelOpen: boolean;
  onCloseResult: () => void;
  onClosePanel: () => void;
}) {
  return (
    <>
      <ResultDialog
        result={normalizeAnalysisResult({ id: "a1", recommendations: [] })}
        lastRequest={null}
        inputs={{
          problemStatement: "Open a shop?",
          mode: "simple",
          useCaseProfile: "",
          decisionType: "",
        }}
        state={{ runDetailsOpen: false, pdfBusy: false, pdfError: null }}
        onStateChange={() => {}}
        onClose={props.onCloseResult}
      />
      {props.panelOpen && <ErrorLogPanel onClose={props.onClosePanel} />}
    </>
  );
}

it("closes only the topmost dialog on Escape, then the one under it", () => {
  const onCloseResult = vi.fn();
  const onClosePanel = vi.fn();
  const { rerender } = render(
    <Dialogs panelOpen onCloseResult={onCloseResult} onClosePanel={onClosePanel} />,
  );
  fireEvent.keyDown(screen.getByPlaceholderText("Search errors..."), { key: "Escape" });
  expect(onClosePanel).toHaveBeenCalledTimes(1);
  expect(onCloseResult).not.toHaveBeenCalled();

  rerender(<Dialogs panelOpen={false} onCloseResult={onCloseResult} onClosePanel={onClosePanel} />);
  fireEvent.keyDown(document.body, { key: "Escape" });
  expect(onCloseResult).toHaveBeenCalledTimes(1);
  expect(onClosePanel).toHaveBeenCalledTimes(1);
});

it("leaves Escape to an input method that is composing", () => {
  const onCloseResult = vi.fn();
  render(<Dialogs panelOpen={false} onCloseResult={onCloseResult} onClosePanel={() => {}} />);
  fireEvent.keyDown(document.body, { key: "Escape", isComposing: true });
  expect(onCloseResult).not.toHaveBeenCalled();
});
