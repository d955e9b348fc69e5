// @vitest-environment node
// The upload's retry schedule and the web-source calls over real loopback HTTP.
// Node's own FormData is used here, as a browser would use its own.

import { afterEach, beforeEach, describe, expect, test } from "vitest";
import { clearErrorLog, getErrorEntries } from "../errors/errorLog";
import { reply, startTestServer, unusedPortUrl, type TestServer } from "../testing/httpServer";
import { tokenExpiringIn } from "../testing/tokens";
import { setApiBaseUrl } from "./apiClient";
import { clearAuthToken, getAuthToken, setAuthToken } from "./token";
import { addScrapedSource, deleteClientData, scrapeSource, uploadClientFile } from "./dataSources";

const ENTRY = {
  id: "7",
  label: "q4.txt",
  content: "Revenue grew",
  metadata: { source: "file_upload" },
};

let server: TestServer;
let waits: number[];
const options = () => ({ wait: async (ms: number) => void waits.push(ms) });
const file = () => new File(["Revenue grew 4%"], "q4.txt", { type: "text/plain" });

beforeEach(async () => {
  server = await startTestServer((_request, response) => reply(response, 200, ENTRY));
  setApiBaseUrl(server.url);
  clearAuthToken();
  clearErrorLog();
  waits = [];
});

afterEach(async () => {
  clearAuthToken();
  await server.close();
});

describe("uploadClientFile", () => {
  test("503 three times, then 200: waits 1.5, 3 and 4.5 s and returns the entry", async () => {
    const token = tokenExpiringIn(3600);
    setAuthToken(token);
    let calls = 0;
    server.handle((_request, response) => {
      calls += 1;
      if (calls <= 3) reply(response, 503, "busy");
      else reply(response, 200, ENTRY);
    });
    await expect(uploadClientFile("acme", file(), "q4.txt", options())).resolves.toEqual(ENTRY);
    expect(waits).toEqual([1500, 3000, 4500]);
    expect(server.requests).toHaveLength(4);
    const last = server.requests[3];
    expect(last.method).toBe("POST");
    expect(last.url).toBe("/clients/acme/data/upload");
    expect(last.headers.authorization).toBe(`Bearer ${token}`);
    expect(last.headers["content-type"]).toMatch(/^multipart\/form-data; boundary=/);
    expect(last.body).toContain('name="file"; filename="q4.txt"');
    expect(last.body).toContain("Revenue grew 4%");
    expect(getErrorEntries()).toEqual([]);
  });

  test("400 fails at once with the body text", async () => {
    server.handle((_request, response) => reply(response, 400, '{"detail":"empty file"}'));
    await expect(uploadClientFile("acme", file(), "q4.txt", options())).rejects.toThrow(
      'Upload failed: {"detail":"empty file"}',
    );
    expect(server.requests).toHaveLength(1);
    expect(waits).toEqual([]);
    expect(getErrorEntries()).toEqual([]);
  });

  test("401 drops the token and fails at once", async () => {
    setAuthToken(tokenExpiringIn(3600));
    server.handle((_request, response) => reply(response, 401, "invalid token"));
    await expect(uploadClientFile("acme", file(), "q4.txt", options())).rejects.toThrow(
      "Upload failed: invalid token",
    );
    expect(getAuthToken()).toBeUndefined();
    expect(server.requests).toHaveLength(1);
  });

  test("a retryable status on the fifth attempt fails with its body", async () => {
    server.handle((_request, response) => reply(response, 502, "bad gateway"));
    await expect(uploadClientFile("acme", file(), "q4.txt", options())).rejects.toThrow(
      "Upload failed: bad gateway",
    );
    expect(server.requests).toHaveLength(5);
    expect(waits).toEqual([1500, 3000, 4500, 6000]);
  });

  test("without a network every attempt fails and the last failure is raised", async () => {
    setApiBaseUrl(await unusedPortUrl());
    await expect(uploadClientFile("acme", file(), "q4.txt", options())).rejects.toThrow(
      /fetch failed/,
    );
    expect(waits).toEqual([1500, 3000, 4500, 6000]);
  });

  test("an attempt that outlives its time-out is aborted and tried again", async () => {
    let calls = 0;
    server.handle((_request, response) => {
      calls += 1;
      if (calls === 1) return; // never answers
      reply(response, 200, ENTRY);
    });
    const entry = await uploadClientFile("acme", file(), "q4.txt", {
      ...options(),
      attemptTimeoutMs: 200,
    });
    expect(entry).toEqual(ENTRY);
    expect(waits).toEqual([1500]);
  });

  test("a 2xx answer that is not JSON fails without retry", async () => {
    server.handle((_request, response) => reply(response, 200, "ok"));
    await expect(uploadClientFile("acme", file(), "q4.txt", options())).rejects.toThrow(
      SyntaxError,
    );
    expect(server.requests).toHaveLength(1);
  });
});

test("saved-data and web-source calls use their paths, methods and bodies", async () => {
  server.handle((_request, response) => reply(response, 200, { status: "completed", id: "3" }));
  await deleteClientData("acme corp", "12");
  await addScrapedSource("pricing benchmarks", "search_query");
  await expect(scrapeSource("3")).resolves.toMatchObject({ status: "completed" });
  expect(server.requests.map((r) => [r.method, r.url, r.body])).toEqual([
    ["DELETE", "/clients/acme%20corp/data/12", ""],
    [
      "POST",
      "/scraped-sources",
      JSON.stringify({ url_or_query: "pricing benchmarks", source_type: "search_query" }),
    ],
    ["POST", "/scraped-sources/3/scrape", ""],
  ]);
});
