import { expect, test } from "vitest";
import { defaultInputs } from "../brief/runInputs";
import { equalApartFromTypedText } from "./propsEquality";

const onChange = () => undefined;
const inputs = defaultInputs();
const agents = [{ id: "t1" }, { id: "t2" }];
const base = { inputs, onChange, values: { a: 1, b: 2 }, agents, count: 2 };

test.each([
  ["the same props", base, true],
  [
    "typed text of the inputs changed",
    { ...base, inputs: { ...inputs, problemStatement: "Why" } },
    true,
  ],
  ["pasted context changed", { ...base, inputs: { ...inputs, pastedContext: "Q3" } }, true],
  ["a setting of the inputs changed", { ...base, inputs: { ...inputs, mode: "full" } }, false],
  ["a record derived afresh with equal entries", { ...base, values: { a: 1, b: 2 } }, true],
  ["a record with another entry", { ...base, values: { a: 1, b: 3 } }, false],
  ["a list derived afresh with the same items", { ...base, agents: [...agents] }, true],
  ["a list with an item more", { ...base, agents: [...agents, { id: "t3" }] }, false],
  [
    "typed text outside the inputs",
    { ...base, values: { a: 1, b: 2, problemStatement: "x" } },
    false,
  ],
  ["a callback made afresh", { ...base, onChange: () => undefined }, false],
  ["a number changed", { ...base, count: 3 }, false],
  ["a prop more", { ...base, extra: undefined }, false],
])("%s: %s", (_, next, equal) => {
  expect(equalApartFromTypedText(base, next as typeof base)).toBe(equal);
});
