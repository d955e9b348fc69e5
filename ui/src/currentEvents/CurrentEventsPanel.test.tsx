// The current-events panel against a real loopback server.

import { render, screen, waitFor } from "@testing-library/react";
import { afterEach, beforeEach, expect, test } from "vitest";
import { getErrorEntries } from "../errors/errorLog";
import { setAuthToken } from "../server/token";
import { resetClientState } from "../testing/clientState";
import { reply, startTestServer, type TestServer } from "../testing/httpServer";
import { tokenExpiringIn } from "../testing/tokens";
import { CurrentEventsPanel } from "./CurrentEventsPanel";

const COMMENTARY = {
  id: "c1",
  event_headline: "Central bank holds rates",
  event_url: "https://news.example/rates",
  commentary: "First paragraph.\n\nSecond paragraph.",
  citations: [
    { framework_name: "Real Options" },
    { framework_name: "" },
    { framework_name: "Real Options" },
  ],
  generated_at: "not a date",
};

let server: TestServer;

beforeEach(async () => {
  server = await startTestServer((_request, response) => reply(response, 200, [COMMENTARY]));
  resetClientState(server.url);
  setAuthToken(tokenExpiringIn(3600));
});

afterEach(() => server.close());

test("shows the latest commentaries, fetched without a token", async () => {
  const { container } = render(<CurrentEventsPanel />);
  expect(screen.getByText("Sagewell on current events")).toBeInTheDocument();
  expect(screen.getByText("Loading…")).toBeInTheDocument();
  await screen.findByText("Central bank holds rates", undefined, { timeout: 8000 });
  expect(screen.getByText("Cited: Real Options")).toBeInTheDocument();
  expect(screen.getByText("not a date")).toBeInTheDocument();
  const link = screen.getByRole("link", { name: COMMENTARY.event_url });
  expect(link).toHaveAttribute("target", "_blank");
  expect(link).toHaveAttribute("rel", "noopener noreferrer");
  expect(container.querySelector(".current-events-commentary")?.textContent).toBe(
    "First paragraph.\n\nSecond paragraph.",
  );
  const [request] = server.requests;
  expect(request.url).toBe("/current-events/commentaries?limit=5");
  expect(request.headers.authorization).toBeUndefined();
  expect(request.headers["content-type"]).toBeUndefined();
}, 15000);

test.each([
  ["a failed feed", 404, "not found"],
  ["an empty feed", 200, []],
])("%s leaves the panel out and logs nothing", async (_name, status, body) => {
  server.handle((_request, response) => reply(response, status, body));
  const { container } = render(<CurrentEventsPanel />);
  await waitFor(() => expect(container).toBeEmptyDOMElement());
  expect(getErrorEntries()).toEqual([]);
});

test("only web addresses become links; another address is shown as text", async () => {
  const addresses = [
    "javascript:alert(1)",
    "data:text/html,hi",
    "news.example/no-scheme",
    "http://news.example/a",
  ];
  server.handle((_request, response) =>
    reply(
      response,
      200,
      addresses.map((event_url, index) => ({ ...COMMENTARY, id: `c${index}`, event_url })),
    ),
  );
  render(<CurrentEventsPanel />);
  await screen.findByText("http://news.example/a", undefined, { timeout: 8000 });
  expect(screen.getAllByRole("link").map((link) => link.getAttribute("href"))).toEqual([
    "http://news.example/a",
  ]);
  for (const address of addresses.slice(0, 3))
    expect(screen.getByText(address)).toBeInTheDocument();
}, 15000);

test("a panel left out while the server was away comes back when it returns", async () => {
  server.handle((_request, response) => reply(response, 503, "down"));
  const { container, rerender } = render(<CurrentEventsPanel connected />);
  await waitFor(() => expect(container).toBeEmptyDOMElement());
  rerender(<CurrentEventsPanel connected={false} />);
  server.handle((_request, response) => reply(response, 200, [COMMENTARY]));
  rerender(<CurrentEventsPanel connected />);
  await screen.findByText("Central bank holds rates", undefined, { timeout: 8000 });
  expect(server.requests).toHaveLength(2);
}, 15000);
