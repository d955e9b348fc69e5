// The Client Context panel with its actions, against a real loopback server.

import { fireEvent, render, screen, waitFor, within } from "@testing-library/react";
import { useState } from "react";
import { afterEach, beforeEach, describe, expect, test, vi } from "vitest";
import type { ClientDataEntry, ScrapedSource } from "../server/apiClient";
import { resetClientState } from "../testing/clientState";
import { reply, startTestServer, type TestServer } from "../testing/httpServer";
import { ContextPanel } from "./ContextPanel";
import { useClientContext } from "./useClientContext";
import { NON_OPERATOR_HINT } from "./contextTexts";

const LONG = "x".repeat(101);
const ENTRIES: ClientDataEntry[] = [
  { id: "1", label: "Notes", content: LONG, metadata: {} },
  { id: "2", label: "q4.csv", content: "a,b", metadata: { source: "file_upload" } },
];

function Harness(props: {
  role: string;
  clientId?: string | null;
  savedData?: ClientDataEntry[];
  sources?: ScrapedSource[];
}) {
  const [savedData, setSavedData] = useState<readonly ClientDataEntry[]>(props.savedData ?? []);
  const [sources, setSources] = useState<readonly ScrapedSource[]>(props.sources ?? []);
  const clientId = props.clientId === undefined ? "acme" : props.clientId;
  const actions = useClientContext({
    clientId,
    updateSavedData: (update) => setSavedData(update),
    updateScrapedSources: (update) => setSources(update),
  });
  return (
    <ContextPanel
      pastedContext=""
      onPastedContextChange={() => undefined}
      onClose={() => undefined}
      clientId={clientId}
      role={props.role}
      savedData={savedData}
      scrapedSources={sources}
      actions={actions}
    />
  );
}

// Real requests and renders; a busy machine can take several seconds for the first.
vi.setConfig({ testTimeout: 20_000 });

let server: TestServer;

beforeEach(async () => {
  server = await startTestServer((_request, response) => reply(response, 404, "not found"));
  resetClientState(server.url);
});

afterEach(() => server.close());

describe("saved data", () => {
  test("entries show their label, a cut preview and the upload mark", () => {
    render(<Harness role="client" savedData={ENTRIES} />);
    expect(screen.getByText("2 entries")).toBeInTheDocument();
    expect(screen.getByText(`${"x".repeat(100)}...`)).toBeInTheDocument();
    expect(screen.getByText("[file] q4.csv")).toBeInTheDocument();
  });

  test("saving sends the trimmed texts, appends the entry and empties the form", async () => {
    server.handle((request, response) =>
      reply(response, 201, { id: "9", ...JSON.parse(request.body), metadata: {} }),
    );
    render(<Harness role="client" />);
    const save = screen.getByRole("button", { name: "Save entry" });
    expect(save).toBeDisabled();
    fireEvent.change(screen.getByPlaceholderText("Label (e.g. Q4 Report)"), {
      target: { value: "  Board memo " },
    });
    fireEvent.change(screen.getByPlaceholderText("Paste content..."), {
      target: { value: " Cut costs by 5% \n" },
    });
    fireEvent.click(save);
    await screen.findByText("Board memo", undefined, { timeout: 5000 });
    expect(JSON.parse(server.requests[0].body)).toEqual({
      label: "Board memo",
      content: "Cut costs by 5%",
    });
    expect(screen.getByPlaceholderText("Label (e.g. Q4 Report)")).toHaveValue("");
    expect(screen.getByText("1 entries")).toBeInTheDocument();
  });

  test("a refused delete shows the server's words until dismissed", async () => {
    server.handle((_request, response) => reply(response, 404, '{"detail":"entry not found"}'));
    render(<Harness role="client" savedData={ENTRIES} />);
    fireEvent.click(screen.getAllByRole("button", { name: "Delete" })[0]);
    const banner = await screen.findByRole("alert", undefined, { timeout: 5000 });
    expect(banner).toHaveTextContent('API Error 404: {"detail":"entry not found"}');
    expect(banner).toHaveTextContent("(click to dismiss)");
    expect(screen.getByText("2 entries")).toBeInTheDocument();
    fireEvent.click(banner);
    expect(screen.queryByRole("alert")).toBeNull();
  });

  test("without a client id nothing can be saved or uploaded", () => {
    render(<Harness role="client" clientId={null} />);
    fireEvent.change(screen.getByPlaceholderText("Label (e.g. Q4 Report)"), {
      target: { value: "a" },
    });
    fireEvent.change(screen.getByPlaceholderText("Paste content..."), { target: { value: "b" } });
    expect(screen.getByRole("button", { name: "Save entry" })).toBeDisabled();
    expect(screen.getByRole("button", { name: "Upload" })).toBeDisabled();
  });
});

describe("web sources", () => {
  test("a client sees the hint and no source controls", () => {
    render(<Harness role="client" />);
    expect(screen.getByText("Web Sources")).toBeInTheDocument();
    expect(screen.getByText(NON_OPERATOR_HINT)).toBeInTheDocument();
    expect(screen.queryByRole("group", { name: "Web source mode" })).toBeNull();
    expect(server.requests).toEqual([]);
  });

  test("an operator adds a search, which is scraped at once and shows its status", async () => {
    server.handle((request, response) => {
      if (request.url === "/scraped-sources")
        reply(response, 201, { id: "5", ...JSON.parse(request.body), status: "pending" });
      else reply(response, 200, { id: "5", status: "completed" });
    });
    const existing: ScrapedSource = {
      id: "1",
      url_or_query: "https://example.com/a-very-long-address/that-goes-on-and-on",
      source_type: "url",
      status: "failed",
    };
    render(<Harness role="operator" sources={[existing]} />);
    const row = screen.getByText("https://example.com/a-very-long-address/...");
    expect(row).toHaveAttribute("title", existing.url_or_query);
    const modes = screen.getByRole("group", { name: "Web source mode" });
    fireEvent.click(within(modes).getByRole("button", { name: "Search" }));
    expect(within(modes).getByRole("button", { name: "Search" })).toHaveClass("active");
    fireEvent.change(screen.getByPlaceholderText("Search query..."), {
      target: { value: " pricing benchmarks " },
    });
    const submit = screen
      .getAllByRole("button", { name: "Search" })
      .find((button) => button.classList.contains("btn"));
    fireEvent.click(submit!);
    await waitFor(() => expect(screen.getByText("2 sources")).toBeInTheDocument(), {
      timeout: 5000,
    });
    const added = screen.getByText("pricing benchmarks").closest("li")!;
    await waitFor(() => expect(within(added).getByText("completed")).toBeInTheDocument(), {
      timeout: 5000,
    });
    expect(within(added).getByText("search")).toBeInTheDocument();
    expect(within(added).queryByRole("button", { name: "Scrape" })).toBeNull();
    expect(within(added).getByText("completed")).toHaveClass(
      "source-status-badge",
      "status-completed",
    );
    expect(server.requests.map((r) => [r.method, r.url])).toEqual([
      ["POST", "/scraped-sources"],
      ["POST", "/scraped-sources/5/scrape"],
    ]);
  });
});
