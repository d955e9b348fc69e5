/** The start of an analysis: refusals, the pre-run probe, then the stream. */

import type { AnalysisRequest } from "../analysis/request";
import { runAnalysisStream } from "../analysis/stream";
import { checkServerHealth, type ConnectionState } from "../server/connection";
import type { RunControl } from "./runControl";
import type { AnalysisMode } from "../brief/runInputs";
import type { RunEvent } from "../analysis/runState";
import { SERVER_UNREACHABLE_TEXT, startRefusal, type StartCatalogue } from "../brief/startRules";

export interface StartAnalysisContext {
  catalogue: StartCatalogue;
  mode: AnalysisMode;
  automaticCoverage: boolean;
  buildRequest: () => AnalysisRequest;
  setConnection: (state: ConnectionState) => void;
}

export async function startAnalysis(
  control: RunControl,
  context: StartAnalysisContext,
): Promise<void> {
  const refusal = startRefusal(context.catalogue, context.mode, context.automaticCoverage);
  if (refusal) {
    control.refuse(refusal);
    return;
  }
  const request = context.buildRequest();
  control.rememberRequest(request);

  // A logout, cancel or second start while the probe runs makes this attempt stale.
  const generationBefore = control.runGeneration;
  context.setConnection("connecting");
  const health = await checkServerHealth();
  if (control.runGeneration !== generationBefore) return;
  if (!health.connected) {
    context.setConnection("disconnected");
    control.refuse(SERVER_UNREACHABLE_TEXT);
    return;
  }
  context.setConnection("connected");

  const generation = control.beginRun();
  const handle = runAnalysisStream(
    request,
    (event: RunEvent) => control.handleAnalysisEvent(event, generation),
    (message: string) => control.handleStreamFailure(message, generation),
  );
  control.attachStream(generation, () => handle.cancel());
}
