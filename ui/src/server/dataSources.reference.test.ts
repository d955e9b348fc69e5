// @vitest-environment node
// Saved data, uploads, web sources, chart lookups and request limits against the real
// reference server: what the interface sends is what the server accepts, and everything a run
// streams can be looked up. Node's own FormData and fetch carry the uploads, as a browser's would.

import { afterAll, afterEach, beforeAll, beforeEach, describe, expect, it, vi } from "vitest";
import { buildAnalysisRequest, type AnalysisRequest } from "../analysis/request";
import { runAnalysisStream, type AnalysisEvent } from "../analysis/stream";
import { DEFAULT_DENSITY_BOUNDS, defaultInputs, requestFieldsFromInputs } from "../brief/runInputs";
import { clearErrorLog, getErrorEntries } from "../errors/errorLog";
import {
  referenceServerSkipReason,
  startReferenceServer,
  type ReferenceServer,
} from "../testing/referenceServer";
import { waitUntil } from "../testing/waitFor";
import { listClientData, listScrapedSources, setApiBaseUrl } from "./apiClient";
import { loginWithPassword } from "./auth";
import {
  addClientData,
  addScrapedSource,
  deleteClientData,
  scrapeSource,
  uploadClientFile,
  UploadRefusal,
} from "./dataSources";
import { clearAuthToken } from "./token";
import { clearVisualizationCache, fetchVisualizationSpec } from "./visualizationCache";

if (referenceServerSkipReason) {
  console.warn(`skipping reference server data-source tests: ${referenceServerSkipReason}`);
}

const CLIENT = {
  username: "uma",
  password: "uploads of every kind",
  role: "client",
  clientId: "acme",
} as const;
const OTHER = {
  username: "vic",
  password: "another client entirely",
  role: "client",
  clientId: "globex",
} as const;
const OPERATOR = { username: "opal", password: "operator of sources", role: "operator" } as const;

// Small enough that a request can be made too large without sending megabytes.
const MAX_BODY = 262_144;

const signIn = (account: { username: string; password: string }) =>
  loginWithPassword(account.username, account.password);

/** The request the input screen sends for a Deep high-effort run carrying these saved texts. */
function deepRequest(savedTexts: readonly string[]): AnalysisRequest {
  const inputs = {
    ...defaultInputs(),
    problemStatement: "Should we open a second bakery in Lyon for €250,000 next spring?",
    mode: "full" as const,
    effort: "high" as const,
  };
  return buildAnalysisRequest(
    requestFieldsFromInputs(inputs, savedTexts, null, DEFAULT_DENSITY_BOUNDS),
  );
}

/** Runs an analysis to its end: its events, or the failure text the interface shows. */
async function run(request: AnalysisRequest) {
  const events: AnalysisEvent[] = [];
  const failures: string[] = [];
  runAnalysisStream(
    request,
    (event) => events.push(event),
    (message) => failures.push(message),
  );
  await waitUntil(
    () => failures.length > 0 || events.some((event) => event.type === "complete"),
    "the end of the run",
    60_000,
  );
  return { events, failures };
}

describe.skipIf(referenceServerSkipReason !== undefined)(
  "against the reference server",
  { timeout: 60_000 },
  () => {
    let server: ReferenceServer;

    beforeAll(async () => {
      server = await startReferenceServer({
        accounts: [CLIENT, OTHER, OPERATOR],
        extraArgs: ["--max-body", String(MAX_BODY), "--max-upload", "65536"],
      });
    });
    afterAll(() => server?.stop());
    beforeEach(() => {
      clearAuthToken();
      clearErrorLog();
      setApiBaseUrl(server.url);
      clearVisualizationCache();
    });
    afterEach(() => {
      clearAuthToken();
      vi.restoreAllMocks();
    });

    it("uploads each file type as an entry of the client's own list", async () => {
      await signIn(CLIENT);
      const files: Array<[string, string, string]> = [
        ["notes.txt", "Margins held at 18%.", "Margins held at 18%."],
        ["plan.md", "# Plan\nOpen in spring.", "# Plan\nOpen in spring."],
        ["sales.csv", "region,revenue\nnorth,120\n", "region,revenue\nnorth,120\n"],
        ["page.html", "<p>Rent &amp; wages</p><script>x()</script>", "Rent & wages"],
      ];
      for (const [name, body, text] of files) {
        const entry = await uploadClientFile(CLIENT.clientId, new Blob([body]), name);
        expect(entry).toMatchObject({ label: name, content: text });
      }
      const labels = (await listClientData(CLIENT.clientId)).map((entry) => entry.label);
      expect(labels).toEqual(expect.arrayContaining(["notes.txt", "sales.csv", "page.html"]));
      await signIn(OTHER);
      expect(await listClientData(OTHER.clientId)).toEqual([]);
    });

    it("refused uploads fail at once with the server's words", async () => {
      await signIn(CLIENT);
      const refusals: Array<[string, Blob, string, number, RegExp]> = [
        ["type", new Blob(["MZ"]), "tool.exe", 415, /unsupported file type/],
        ["unreadable PDF", new Blob(["%PDF-1.7"]), "deck.pdf", 422, /cannot read deck\.pdf/],
        ["size", new Blob(["a".repeat(70_000)]), "big.txt", 413, /file too large/],
        ["another client", new Blob(["x"]), "notes.txt", 403, /./],
      ];
      for (const [name, blob, fileName, status, words] of refusals) {
        const clientId = name === "another client" ? OTHER.clientId : CLIENT.clientId;
        const started = Date.now();
        const failure = await uploadClientFile(clientId, blob, fileName).catch((e: unknown) => e);
        expect(failure, name).toBeInstanceOf(UploadRefusal);
        expect((failure as UploadRefusal).status, name).toBe(status);
        expect((failure as UploadRefusal).message, name).toMatch(words);
        expect(Date.now() - started, `${name} is not retried`).toBeLessThan(1500);
      }
    });

    it("saved entries are added and deleted", async () => {
      await signIn(CLIENT);
      const entry = await addClientData(CLIENT.clientId, "Board memo", "Cut costs by 5%.");
      expect((await listClientData(CLIENT.clientId)).map((e) => e.id)).toContain(entry.id);
      await deleteClientData(CLIENT.clientId, String(entry.id));
      expect((await listClientData(CLIENT.clientId)).map((e) => e.id)).not.toContain(entry.id);
    });

    it("an operator's search source completes with a chart; a local address fails", async () => {
      await signIn(OPERATOR);
      const search = await addScrapedSource("pricing power", "search_query");
      expect((await scrapeSource(search.id)).status).toBe("completed");
      const chart = await fetchVisualizationSpec({
        artifactId: search.id,
        artifactKind: "scraped_source",
      });
      expect(chart?.spec_version).toBe(1);

      const local = await addScrapedSource("http://127.0.0.1:1/admin", "url");
      const scraped = await scrapeSource(local.id);
      expect(scraped).toMatchObject({
        status: "failed",
        detail: expect.stringMatching(/^refused: /),
      });
      const listed = await listScrapedSources();
      expect(listed.find((source) => source.id === local.id)?.status).toBe("failed");
    });

    it("every simulation and citation of a run can be looked up, and ids differ per run", async () => {
      await signIn(CLIENT);
      const first = await run(deepRequest([]));
      const second = await run(deepRequest([]));
      expect(first.failures).toEqual([]);
      const simulations = (events: AnalysisEvent[]) =>
        events.filter((event) => event.type === "theory_unit_simulation");
      const ids = [...simulations(first.events), ...simulations(second.events)].map(
        (event) => event.simulation_id,
      );
      expect(simulations(first.events).length).toBeGreaterThan(0);
      expect(new Set(ids).size).toBe(ids.length);

      for (const event of simulations(first.events)) {
        const spec = await fetchVisualizationSpec({
          artifactId: String(event.simulation_id),
          artifactKind: "simulation",
        });
        expect(spec).toEqual(event.visualization_spec);
      }
      const citations = first.events.filter((event) => event.type === "theory_unit_data_reference");
      expect(citations.length).toBeGreaterThan(0);
      for (const citation of citations) {
        // Found on its own knowledge base after a miss on another: no spec, and no error.
        await fetchVisualizationSpec({
          artifactId: String(citation.document_id),
          artifactKind: "framework",
          knowledgeBaseIds: ["kb-that-does-not-exist", String(citation.knowledge_base_id)],
        });
      }
      const misses = getErrorEntries().filter(
        (entry) =>
          entry.statusCode === 404 && !String(entry.url).includes("kb-that-does-not-exist"),
      );
      expect(misses).toEqual([]);

      // A run's charts belong to its owner (and operators): another client finds nothing.
      await signIn(OTHER);
      clearVisualizationCache();
      const [firstSimulation] = simulations(first.events);
      expect(
        await fetchVisualizationSpec({
          artifactId: String(firstSimulation.simulation_id),
          artifactKind: "simulation",
        }),
      ).toBeUndefined();
    });

    it("hundreds of saved texts go out; a request over the body limit fails in plain words", async () => {
      await signIn(CLIENT);
      const notes = Array.from({ length: 500 }, (_, i) => `Saved note ${i}: margins held.`);
      const accepted = await run(deepRequest(notes));
      expect(accepted.failures).toEqual([]);
      const complete = accepted.events.find((event) => event.type === "complete");
      expect(complete?.output).toMatchObject({
        request_parameters: { context_document_count: 500 },
      });

      const tooLarge = await run(deepRequest(notes.map((note) => note.padEnd(1000, "."))));
      expect(tooLarge.events).toEqual([]);
      expect(tooLarge.failures).toEqual([
        `request body too large: at most ${MAX_BODY} bytes are accepted`,
      ]);
    });
  },
);
