import { describe, expect, test } from "vitest";
import { followUpFields } from "./followUp";
import { checkServerAddress } from "./serverAddress";

test("a follow-up quotes the prompt and the final response with blank lines", () => {
  expect(followUpFields({ prompt: "Enter Spain?", final_output: "Yes, in Q3." })).toEqual({
    problemStatement:
      "Follow up on this previous Sagewell analysis:\n\nEnter Spain?\n\nNext question: ",
    pastedContext:
      "Prior Sagewell analysis\n\nOriginal prompt:\nEnter Spain?\n\nFinal response:\nYes, in Q3.",
  });
});

describe("checkServerAddress", () => {
  test.each([
    ["", { ok: false, error: "URL is required" }],
    ["   ", { ok: false, error: "URL is required" }],
    ["example.test:8787", { ok: false, error: "URL must start with http:// or https://" }],
    ["HTTP://example.test", { ok: false, error: "URL must start with http:// or https://" }],
    ["ftp://example.test", { ok: false, error: "URL must start with http:// or https://" }],
    ["  http://127.0.0.1:8787/ ", { ok: true, url: "http://127.0.0.1:8787/" }],
    ["https://example.test/api", { ok: true, url: "https://example.test/api" }],
  ])("%j", (text, expected) => {
    expect(checkServerAddress(text)).toEqual(expected);
  });
});
