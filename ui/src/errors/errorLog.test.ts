import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import {
  addIncident,
  classifyErrorMessage,
  clearErrorLog,
  copyErrorEntry,
  copyIncidentReport,
  countErrorEntries,
  downloadTextFile,
  ERROR_CATEGORIES,
  ERROR_CATEGORY_NAMES,
  errorsAsCsv,
  errorsAsJson,
  errorsAsText,
  formatErrorEntry,
  formatIncidentReport,
  getErrorEntries,
  getIncidents,
  logError,
  subscribeErrorLog,
  type ErrorLogEntry,
  type Incident,
} from "./errorLog";

const FIXED_TIME = Date.UTC(2025, 2, 4, 5, 6, 7, 89); // 2025-03-04T05:06:07.089Z

function entry(fields: Partial<ErrorLogEntry> = {}): ErrorLogEntry {
  return {
    id: "err-1",
    timestamp: FIXED_TIME,
    message: "Something broke",
    severity: "error",
    category: "unknown",
    ...fields,
  };
}

beforeEach(() => {
  vi.spyOn(console, "error").mockImplementation(() => undefined);
  clearErrorLog();
});

afterEach(() => {
  vi.useRealTimers();
});

describe("classifyErrorMessage", () => {
  it.each([
    ["Load failed", "error", "network"],
    ["TypeError: Failed to fetch", "error", "network"],
    ["NetworkError when attempting to fetch resource.", "error", "network"],
    ["Request timeout after 401 retries", "error", "network"],
    ["The operation was aborted", "error", "network"],
    ["Upload failed: 400 bad file", "error", "upload"],
    ["upload failed, then load failed again", "error", "network"],
    ["Upload stream interrupted", "error", "upload"],
    ["Failed to read file", "error", "file_parse"],
    ["File parse problem in ArrayBuffer", "error", "file_parse"],
    ["API Error 401: token has expired", "warning", "auth"],
    ["API Error 403: nope", "warning", "auth"],
    ["Unknown author", "warning", "auth"],
    ["Out of tokens", "warning", "auth"],
    ["API Error 500: boom", "error", "api"],
    ["Health check did not answer", "warning", "connection"],
    ["Client disconnected", "warning", "connection"],
    ["Cannot connect to host", "warning", "connection"],
    ["Analysis failed (503)", "error", "analysis"],
    ["Budget exceeded", "error", "analysis"],
    ["No theory agents", "error", "analysis"],
    ["Something odd", "error", "unknown"],
    ["", "error", "unknown"],
  ])("%j is a %s of category %s", (message, severity, category) => {
    expect(classifyErrorMessage(message)).toEqual({ severity, category });
  });
});

describe("logError", () => {
  it("stamps, classifies, stores newest first and echoes to the console", () => {
    vi.useFakeTimers({ toFake: ["Date"] });
    vi.setSystemTime(FIXED_TIME);
    const first = logError("API Error 500: boom", { feature: "/history", url: undefined });
    const second = logError("Other thing");
    expect(first.id).toMatch(/^err-1741064767089-\d+$/);
    expect(first).toEqual({
      id: first.id,
      timestamp: FIXED_TIME,
      message: "API Error 500: boom",
      severity: "error",
      category: "api",
      feature: "/history",
    });
    expect("url" in first).toBe(false);
    expect(Number(second.id.split("-")[2])).toBe(Number(first.id.split("-")[2]) + 1);
    expect(getErrorEntries()).toEqual([second, first]);
    expect(console.error).toHaveBeenCalledWith("[ErrorLog] [api] API Error 500: boom", first);
  });

  it("keeps an explicit category and takes the severity from the classification", () => {
    const logged = logError("API Error 401: no", { category: "api" });
    expect(logged).toMatchObject({ category: "api", severity: "warning" });
    expect(logError("x", { severity: "info" })).toMatchObject({
      severity: "info",
      category: "unknown",
    });
  });

  it("takes the stack from metadata._error only when none is given", () => {
    const cause = new Error("inner");
    expect(logError("a", { metadata: { _error: cause } }).stack).toBe(cause.stack);
    expect(logError("b", { metadata: { _error: cause }, stack: "given" }).stack).toBe("given");
    expect(logError("c", { metadata: { _error: "not an error" } }).stack).toBeUndefined();
  });

  it("keeps the newest 500 entries", () => {
    for (let index = 1; index <= 501; index += 1) logError(`failure ${index}`);
    const stored = getErrorEntries();
    expect(stored).toHaveLength(500);
    expect(stored[0].message).toBe("failure 501");
    expect(stored[499].message).toBe("failure 2");
    expect(countErrorEntries()).toBe(500);
  });

  it("counts every severity except info", () => {
    logError("a", { severity: "info" });
    logError("b", { severity: "warning" });
    logError("c", { severity: "critical" });
    expect(countErrorEntries()).toBe(2);
  });
});

describe("listeners", () => {
  it("are called in subscription order, survive a failing one, and can unsubscribe", () => {
    const calls: string[] = [];
    const unsubscribeFirst = subscribeErrorLog(() => calls.push("first"));
    subscribeErrorLog(() => {
      throw new Error("listener bug");
    });
    const unsubscribeThird = subscribeErrorLog(() => calls.push("third"));
    logError("one");
    expect(calls).toEqual(["first", "third"]);
    unsubscribeFirst();
    clearErrorLog();
    expect(calls).toEqual(["first", "third", "third"]);
    unsubscribeThird();
  });

  it("clearing empties entries and incidents", () => {
    logError("one");
    addIncident({
      id: "inc-1",
      label: "L",
      timestamp: 0,
      feature: "f",
      entries: [],
      resolved: false,
    });
    expect(getIncidents()).toHaveLength(1);
    clearErrorLog();
    expect(getErrorEntries()).toEqual([]);
    expect(getIncidents()).toEqual([]);
  });
});

describe("formatErrorEntry", () => {
  it("writes the header and every present detail in order", () => {
    const text = formatErrorEntry(
      entry({
        severity: "warning",
        category: "api",
        feature: "/history?page=2",
        fileName: "a.pdf",
        url: "https://x.test/history",
        statusCode: 502,
        responseBody: "r".repeat(250),
        uploadStatus: "failed",
        detail: "More words",
        stack: "Error: x\n  at f (a.js:1)",
      }),
    );
    expect(text).toBe(
      [
        "[2025-03-04T05:06:07.089Z] [WARNING] [api] Something broke",
        "  Feature: /history?page=2",
        "  File: a.pdf",
        "  URL: ? https://x.test/history",
        "  Status: 502",
        `  Response: ${"r".repeat(200)}`,
        "  Upload: failed",
        "  Detail: More words",
        "  Stack:",
        "    Error: x",
        "      at f (a.js:1)",
      ].join("\n"),
    );
  });

  it("leaves out empty and zero fields", () => {
    expect(formatErrorEntry(entry({ statusCode: 0, detail: "", method: "GET" }))).toBe(
      "[2025-03-04T05:06:07.089Z] [ERROR] [unknown] Something broke",
    );
    expect(formatErrorEntry(entry({ url: "/u", method: "POST" }))).toContain("  URL: POST /u");
  });
});

describe("exports", () => {
  it("text export separates entries by one hyphen line and is empty for no entries", () => {
    const text = errorsAsText([entry({ message: "a" }), entry({ message: "b" })]);
    expect(text.match(/^---$/gm)).toHaveLength(1);
    expect(text).toContain("] a\n\n---\n\n[");
    expect(errorsAsText([])).toBe("");
  });

  it("defaults to the whole log, newest first", () => {
    vi.useFakeTimers({ toFake: ["Date"] });
    vi.setSystemTime(FIXED_TIME);
    logError("first");
    logError("second");
    expect(errorsAsText()).toBe(
      "[2025-03-04T05:06:07.089Z] [ERROR] [unknown] second\n\n---\n\n" +
        "[2025-03-04T05:06:07.089Z] [ERROR] [unknown] first",
    );
    expect(JSON.parse(errorsAsJson()).map((logged: ErrorLogEntry) => logged.message)).toEqual([
      "second",
      "first",
    ]);
    expect(errorsAsCsv().split("\n").slice(1)).toEqual([
      '2025-03-04T05:06:07.089Z,error,unknown,"second",,,,,,,""',
      '2025-03-04T05:06:07.089Z,error,unknown,"first",,,,,,,""',
    ]);
  });

  it("JSON export indents by two and leaves out absent fields", () => {
    const json = errorsAsJson([entry({ feature: "/x", detail: undefined })]);
    expect(json).toBe(
      [
        "[",
        "  {",
        '    "id": "err-1",',
        '    "timestamp": 1741064767089,',
        '    "message": "Something broke",',
        '    "severity": "error",',
        '    "category": "unknown",',
        '    "feature": "/x"',
        "  }",
        "]",
      ].join("\n"),
    );
  });

  it.each<[string, Partial<ErrorLogEntry>, string]>([
    ["plain", {}, '2025-03-04T05:06:07.089Z,error,unknown,"Something broke",,,,,,,""'],
    [
      "quotes in message and detail",
      { message: 'He said "no"', detail: 'a "b"' },
      '2025-03-04T05:06:07.089Z,error,unknown,"He said ""no""",,,,,,,"a ""b"""',
    ],
    [
      "commas and line breaks in other columns",
      {
        url: "https://x.test/a?b=1,2",
        feature: 'f"q',
        fileName: "a\nb",
        method: "GET",
        statusCode: 500,
      },
      '2025-03-04T05:06:07.089Z,error,unknown,"Something broke","f""q","a\nb","https://x.test/a?b=1,2",GET,500,,""',
    ],
    [
      "carriage return",
      { uploadStatus: "a\rb" },
      '2025-03-04T05:06:07.089Z,error,unknown,"Something broke",,,,,,"a\rb",""',
    ],
  ])("CSV row: %s", (_name, fields, row) => {
    expect(errorsAsCsv([entry(fields)])).toBe(
      `timestamp,severity,category,message,feature,fileName,url,method,statusCode,uploadStatus,detail\n${row}`,
    );
  });

  it("CSV of an empty list is the header alone", () => {
    expect(errorsAsCsv([])).toBe(
      "timestamp,severity,category,message,feature,fileName,url,method,statusCode,uploadStatus,detail",
    );
  });
});

describe("category names", () => {
  it("lists the ten categories in display order", () => {
    expect(ERROR_CATEGORIES.map((category) => ERROR_CATEGORY_NAMES[category])).toEqual([
      "Network",
      "API",
      "Upload",
      "File Parse",
      "Connection",
      "Auth",
      "Analysis",
      "Runtime",
      "Build",
      "Other",
    ]);
  });
});

describe("clipboard and download", () => {
  const incident: Incident = {
    id: "inc-1",
    label: "Upload storm",
    timestamp: FIXED_TIME,
    feature: "upload",
    entries: [entry({ message: "a" }), entry({ message: "b" })],
    resolved: false,
  };

  it("incident report lists the header, a blank line and the entries", () => {
    expect(formatIncidentReport(incident)).toBe(
      [
        "INCIDENT: Upload storm",
        "Time: 2025-03-04T05:06:07.089Z",
        "Feature: upload",
        "Errors: 2",
        "",
        "[2025-03-04T05:06:07.089Z] [ERROR] [unknown] a",
        "",
        "[2025-03-04T05:06:07.089Z] [ERROR] [unknown] b",
      ].join("\n"),
    );
  });

  // jsdom has no clipboard; install a minimal one that records or refuses writes.
  function installClipboard(writeText: (text: string) => Promise<void>): void {
    Object.defineProperty(navigator, "clipboard", { value: { writeText }, configurable: true });
  }
  afterEach(() => {
    Reflect.deleteProperty(navigator, "clipboard");
  });

  it("copies the entry text and the incident report", async () => {
    const written: string[] = [];
    installClipboard(async (text) => {
      written.push(text);
    });
    await copyErrorEntry(incident.entries[0]);
    await copyIncidentReport(incident);
    expect(written).toEqual([
      "[2025-03-04T05:06:07.089Z] [ERROR] [unknown] a",
      [
        "INCIDENT: Upload storm",
        "Time: 2025-03-04T05:06:07.089Z",
        "Feature: upload",
        "Errors: 2",
        "",
        "[2025-03-04T05:06:07.089Z] [ERROR] [unknown] a",
        "",
        "[2025-03-04T05:06:07.089Z] [ERROR] [unknown] b",
      ].join("\n"),
    ]);
  });

  it("ignores a missing or refusing clipboard", async () => {
    await expect(copyErrorEntry(entry())).resolves.toBeUndefined();
    installClipboard(() => Promise.reject(new Error("denied")));
    await expect(copyIncidentReport(incident)).resolves.toBeUndefined();
  });

  it("downloads through a temporary link and releases the address", async () => {
    // jsdom lacks object URLs; provide them so the link's life cycle can be observed.
    const blobs = new Map<string, Blob>();
    const revoked: string[] = [];
    Object.assign(URL, {
      createObjectURL: (blob: Blob) => {
        const address = `blob:test/${blobs.size}`;
        blobs.set(address, blob);
        return address;
      },
      revokeObjectURL: (address: string) => revoked.push(address),
    });
    const clicked: { download: string; href: string; inDocument: boolean }[] = [];
    const onClick = (event: Event) => {
      const link = event.target as HTMLAnchorElement;
      event.preventDefault();
      clicked.push({
        download: link.download,
        href: link.href,
        inDocument: document.body.contains(link),
      });
    };
    document.addEventListener("click", onClick);
    try {
      downloadTextFile("héllo", "sagewell-errors.txt");
    } finally {
      document.removeEventListener("click", onClick);
    }
    expect(clicked).toEqual([
      { download: "sagewell-errors.txt", href: "blob:test/0", inDocument: true },
    ]);
    expect(document.querySelector("a")).toBeNull();
    expect(revoked).toEqual(["blob:test/0"]);
    const blob = blobs.get("blob:test/0")!;
    expect(blob.type).toBe("text/plain;charset=utf-8");
    expect(await blob.text()).toBe("héllo");
  });
});
