// @vitest-environment node
// The visualization cache over real loopback HTTP: shared lookups, the knowledge-base
// walk, version overrides and cached misses.

import { afterEach, beforeEach, expect, test } from "vitest";
import { clearErrorLog, getErrorEntries } from "../errors/errorLog";
import { reply, startTestServer, type TestServer } from "../testing/httpServer";
import { setApiBaseUrl } from "./apiClient";
import { clearAuthToken } from "./token";
import {
  clearVisualizationCache,
  fetchVisualizationSpec,
  primeVisualizationSpec,
} from "./visualizationCache";

const spec = (artifact_id: string, spec_version = 1) => ({
  artifact_id,
  spec_version,
  kind: "path_ensemble",
});

let server: TestServer;

beforeEach(async () => {
  server = await startTestServer((_request, response) => reply(response, 404, "not found"));
  setApiBaseUrl(server.url);
  clearAuthToken();
  clearErrorLog();
  clearVisualizationCache();
});

afterEach(() => server.close());

test("simultaneous requests for one artifact share one lookup", async () => {
  server.handle((_request, response) => {
    setTimeout(() => reply(response, 200, { visualization_spec: spec("sim-1") }), 50);
  });
  const request = { artifactId: "sim-1", artifactKind: "simulation" };
  const [first, second] = await Promise.all([
    fetchVisualizationSpec(request),
    fetchVisualizationSpec(request),
  ]);
  expect(first).toEqual(spec("sim-1"));
  expect(second).toBe(first);
  expect(server.requests.map((r) => r.url)).toEqual(["/simulations/sim-1/visualization-spec"]);
  // The chart description is also kept under its own version.
  await fetchVisualizationSpec({ ...request, specVersion: 1 });
  expect(server.requests).toHaveLength(1);
});

test("the answer's version overrides the description's own", async () => {
  server.handle((_request, response) =>
    reply(response, 200, { visualization_spec: spec("sim-2", 1), visualization_spec_version: 2 }),
  );
  const found = await fetchVisualizationSpec({ artifactId: "sim-2", artifactKind: "simulation" });
  expect(found?.spec_version).toBe(2);
});

test("a framework document found on the second knowledge base after a 404", async () => {
  server.handle((request, response) => {
    if (request.url.startsWith("/knowledge-bases/kb-2/"))
      reply(response, 200, { content: "text", visualization_spec: spec("doc/7") });
    else reply(response, 404, '{"detail":"document not found"}');
  });
  const found = await fetchVisualizationSpec({
    artifactId: "doc/7",
    artifactKind: "framework_document",
    knowledgeBaseIds: ["kb-1", "kb-2", "kb-3"],
  });
  expect(found).toEqual(spec("doc/7"));
  expect(server.requests.map((r) => r.url)).toEqual([
    "/knowledge-bases/kb-1/documents/doc%2F7/content",
    "/knowledge-bases/kb-2/documents/doc%2F7/content",
  ]);
});

test("misses and failures settle as nothing and are not asked again", async () => {
  server.handle((request, response) => {
    if (request.url.startsWith("/scraped-sources/")) reply(response, 200, { status: "pending" });
    else reply(response, 500, "boom");
  });
  const source = { artifactId: "4", artifactKind: "scraped_source" };
  const simulation = { artifactId: "sim-x", artifactKind: "simulation" };
  expect(await fetchVisualizationSpec(source)).toBeUndefined();
  expect(await fetchVisualizationSpec(simulation)).toBeUndefined();
  expect(await fetchVisualizationSpec({ artifactId: "d", artifactKind: "doc" })).toBeUndefined();
  await fetchVisualizationSpec(source);
  await fetchVisualizationSpec(simulation);
  expect(server.requests.map((r) => r.url)).toEqual([
    "/scraped-sources/4",
    "/simulations/sim-x/visualization-spec",
  ]);
});

test("a primed spec needs no request", async () => {
  primeVisualizationSpec(spec("sim-9", 3));
  const found = await fetchVisualizationSpec({
    artifactId: "sim-9",
    artifactKind: "simulation",
    specVersion: 3,
  });
  expect(found).toEqual(spec("sim-9", 3));
  expect(server.requests).toEqual([]);
});

test("a missing spec is a quiet miss; a server failure is still logged", async () => {
  server.handle((request, response) => {
    if (request.url.includes("broken")) reply(response, 500, "boom");
    else reply(response, 404, '{"detail":"not found"}');
  });
  expect(
    await fetchVisualizationSpec({ artifactId: "sim-gone", artifactKind: "simulation" }),
  ).toBeUndefined();
  expect(await fetchVisualizationSpec({ artifactId: "s-1", artifactKind: "scraped_source" })).toBe(
    undefined,
  );
  expect(
    await fetchVisualizationSpec({
      artifactId: "doc-1",
      artifactKind: "framework",
      knowledgeBaseIds: ["kb-1", "kb-2"],
    }),
  ).toBeUndefined();
  expect(getErrorEntries()).toEqual([]);

  await fetchVisualizationSpec({ artifactId: "broken", artifactKind: "simulation" });
  expect(getErrorEntries().map((entry) => entry.statusCode)).toEqual([500]);
});
