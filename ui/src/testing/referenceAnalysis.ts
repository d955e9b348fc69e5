// Runs analyses against the reference server from the test process and returns the
// final records with the events they streamed. Finished runs also fill the account's history.
import { buildAnalysisRequest, type AnalysisRequestFields } from "../analysis/request";

export interface ReferenceRun {
  readonly record: Record<string, unknown>;
  readonly events: readonly Record<string, unknown>[];
}

interface Account {
  readonly username: string;
  readonly password: string;
}

async function signInTo(serverUrl: string, account: Account): Promise<string> {
  const login = await fetch(`${serverUrl}/auth/login`, {
    method: "POST",
    headers: { "Content-Type": "application/json" },
    body: JSON.stringify(account),
  });
  if (!login.ok) throw new Error(`sign-in refused: ${login.status} ${await login.text()}`);
  const { access_token: token } = (await login.json()) as { access_token: string };
  return token;
}

async function streamRun(
  serverUrl: string,
  token: string,
  fields: AnalysisRequestFields,
): Promise<ReferenceRun> {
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

export async function runReferenceAnalysis(
  serverUrl: string,
  account: Account,
  fields: AnalysisRequestFields,
): Promise<ReferenceRun> {
  return streamRun(serverUrl, await signInTo(serverUrl, account), fields);
}

/** Runs every brief to its end, a few at a time; resolves with the final records in the order given. */
export async function runReferenceAnalyses(
  serverUrl: string,
  account: Account,
  runs: readonly AnalysisRequestFields[],
  parallel = 4,
): Promise<Record<string, unknown>[]> {
  const token = await signInTo(serverUrl, account);
  const records: Record<string, unknown>[] = [];
  for (let start = 0; start < runs.length; start += parallel) {
    const batch = runs.slice(start, start + parallel);
    const done = await Promise.all(batch.map((fields) => streamRun(serverUrl, token, fields)));
    records.push(...done.map((run) => run.record));
  }
  return records;
}
