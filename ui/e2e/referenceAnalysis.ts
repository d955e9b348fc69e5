// Runs one analysis against the reference server from the test process and returns the
// final record with the events it streamed.
import { buildAnalysisRequest, type AnalysisRequestFields } from "../src/analysis/request";

export interface ReferenceRun {
  readonly record: Record<string, unknown>;
  readonly events: readonly Record<string, unknown>[];
}

export async function runReferenceAnalysis(
  serverUrl: string,
  account: { username: string; password: string },
  fields: AnalysisRequestFields,
): Promise<ReferenceRun> {
  const login = await fetch(`${serverUrl}/auth/login`, {
    method: "POST",
    headers: { "Content-Type": "application/json" },
    body: JSON.stringify(account),
  });
  if (!login.ok) throw new Error(`sign-in refused: ${login.status} ${await login.text()}`);
  const { access_token: token } = (await login.json()) as { access_token: string };
  const stream = await fetch(`${serverUrl}/analysis/run/stream`, {
    method: "POST",
    headers: { "Content-Type": "application/json", Authorization: `Bearer ${token}` },
    body: JSON.stringify(buildAnalysisRequest(fields)),
  });
  if (!stream.ok) throw new Error(`analysis refused: ${stream.status} ${await stream.text()}`);
  const events = (await stream.text())
    .split("\n\n")
    .map((frame) => frame.trim())
    .filter((frame) => frame.startsWith("data: "))
    .map((frame) => JSON.parse(frame.slice(6)) as Record<string, unknown>);
  const complete = events.find((event) => event.type === "complete");
  if (!complete || typeof complete.output !== "object" || complete.output === null) {
    throw new Error("the stream carried no complete event");
  }
  return { record: complete.output as Record<string, unknown>, events };
}
