import { afterEach, describe, expect, it } from "vitest";
import { getApiBaseUrl, setApiBaseUrl } from "../server/apiClient";
import {
  describeAnalysisError,
  describeRefusal,
  describeStreamFailure,
  explainErrorCode,
  type ServerErrorRecord,
} from "./failures";

const WORKER =
  "The analysis worker stopped before completing. Retry with a lower effort level, fewer theory units, or a smaller context payload.";
const STREAM_ENDED =
  "Connection to the analysis stream closed before a final result was received. Retry the analysis; if the problem persists, check your network and the server logs.";
const SERIALIZE =
  "The server produced a progress event it could not serialize. This is a server-side bug — retry the analysis and, if it recurs, capture the server log for the operator.";
const HTTP_NO_DETAIL =
  "The server returned an HTTP error without a detail message. See server logs.";
const UNKNOWN_NO_DETAIL =
  "The analysis engine reported an error without further detail. See server logs.";

describe("explainErrorCode", () => {
  it.each<[string | undefined, string, string]>([
    ["worker_terminated", "ignored detail", WORKER],
    ["worker_terminated", "", WORKER],
    ["stream_ended_unexpectedly", "ignored", STREAM_ENDED],
    ["serialize_failure", "ignored", SERIALIZE],
    ["http_error", "  Upstream 502  ", "Upstream 502 See server logs for the full traceback."],
    ["http_error", "   ", HTTP_NO_DETAIL],
    ["unknown", " Disk full ", "Disk full"],
    ["unknown", "", UNKNOWN_NO_DETAIL],
    [undefined, "Plain detail", "Plain detail"],
    [undefined, "", UNKNOWN_NO_DETAIL],
    ["", "", UNKNOWN_NO_DETAIL],
    [
      "exception:ValueError",
      "bad input",
      "bad input (ValueError). See server logs for the full traceback.",
    ],
    [
      "exception:KeyError",
      "",
      "The analysis engine raised a KeyError and could not recover. See server logs.",
    ],
    ["exception:", "", "The analysis engine raised a  and could not recover. See server logs."],
    [
      "quota_exceeded",
      "Monthly quota used",
      "Monthly quota used See server logs for the full traceback.",
    ],
    ["quota_exceeded", "", "Server reported error quota_exceeded. See server logs."],
    ["toString", "", "Server reported error toString. See server logs."],
  ])("code %j with detail %j", (code, detail, message) => {
    expect(explainErrorCode(code, detail)).toBe(message);
  });
});

describe("describeAnalysisError", () => {
  it.each<[ServerErrorRecord, string]>([
    [{ error_code: "http_error", stage: "practicality" }, `[practicality] ${HTTP_NO_DETAIL}`],
    [{ error_code: "http_error", stage: "analysis" }, HTTP_NO_DETAIL],
    [{ error_code: "http_error", stage: "" }, HTTP_NO_DETAIL],
    [{ error_code: "unknown", detail: "", message: "not used" }, UNKNOWN_NO_DETAIL],
    [{ error_code: "unknown", message: "from message" }, "from message"],
    [{ detail: "d", message: "m" }, "d"],
    [{ error_code: "worker_terminated", detail: "x", stage: "theory" }, `[theory] ${WORKER}`],
    [{}, UNKNOWN_NO_DETAIL],
  ])("%j", (record, message) => {
    expect(describeAnalysisError(record)).toBe(message);
  });
});

describe("describeRefusal", () => {
  const html = `<html>${"x".repeat(600)}</html>`;
  it.each<[number, string, string]>([
    [503, html, html.slice(0, 500)],
    [503, "", "Analysis failed (503)"],
    [503, "  \n ", "Analysis failed (503)"],
    [500, "null", "null"],
    [400, '{"detail":"Problem statement is empty"}', "Problem statement is empty"],
    [422, '{"detail":[{"loc":["body"],"msg":"bad"}]}', '[{"loc":["body"],"msg":"bad"}]'],
    [422, '{"detail":7,"message":"m"}', "7"],
    [400, '{"message":"From message"}', "From message"],
    [400, '{"detail":null,"message":"From message"}', "From message"],
    [409, '{"other":1}', "Analysis failed (409)"],
    [409, "[1,2]", "Analysis failed (409)"],
    [500, '{"error_code":"worker_terminated","detail":"oom"}', WORKER],
    [
      409,
      '{"error_code":"no_theory_agents","detail":"No published theory agent","stage":"catalogue"}',
      "[catalogue] No published theory agent See server logs for the full traceback.",
    ],
    [
      500,
      '{"error_code":"http_error"}',
      "Analysis failed (500) See server logs for the full traceback.",
    ],
    [500, '{"error_code":5,"detail":"d"}', "d"],
  ])("status %i with body %j", (status, body, message) => {
    expect(describeRefusal(status, body)).toBe(message);
  });
});

describe("describeStreamFailure", () => {
  const base = getApiBaseUrl();
  afterEach(() => setApiBaseUrl(base));

  const lostContact = (host: string, detail: string) =>
    `We hit a problem finalizing your analysis because this client lost contact with the Sagewell server (${host}). If the server accepted the run, Sagewell has preserved the completed output and will try to recover it automatically. Check your connection and Settings > server URL before starting another run. Technical detail for support: ${detail}`;

  it.each<[unknown, string]>([
    [new TypeError("Failed to fetch"), lostContact("analysis.test:8443", "Failed to fetch")],
    [new TypeError("fetch failed"), lostContact("analysis.test:8443", "fetch failed")],
    [
      "NetworkError when attempting",
      lostContact("analysis.test:8443", "NetworkError when attempting"),
    ],
    [new Error("Load failed"), lostContact("analysis.test:8443", "Load failed")],
    [
      new Error("Network request failed"),
      lostContact("analysis.test:8443", "Network request failed"),
    ],
    [new Error("terminated"), "terminated"],
    [new Error(""), "Stream connection failed"],
  ])("%s", (failure, message) => {
    setApiBaseUrl("https://analysis.test:8443/api");
    expect(describeStreamFailure(failure)).toBe(message);
  });

  it("names the whole base URL when it is not a URL", () => {
    setApiBaseUrl("not a url");
    expect(describeStreamFailure(new TypeError("Failed to fetch"))).toBe(
      lostContact("not a url", "Failed to fetch"),
    );
  });
});
