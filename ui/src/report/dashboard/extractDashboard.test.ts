import { describe, expect, it } from "vitest";
import { normalizeAnalysisResult } from "../../analysis/result";
import { composeResponseText } from "../../result/responseText";
import { extractDashboard } from "./extractDashboard";
import { NO_EXECUTIVE_SUMMARY } from "./verdict";
import deepRun from "./fixtures/deep-run.json";
import quickRun from "./fixtures/quick-run.json";

/** What the result dialog hands the dashboard for a finished run. */
function dialogModel(output: unknown) {
  const result = normalizeAnalysisResult(output);
  return extractDashboard({
    responseText: composeResponseText(result),
    recommendations: result.recommendations,
    vetoedRecommendations: result.vetoed_solutions,
    visualBlocks: result.response_visuals,
  });
}

describe("extractDashboard on final records of the reference server", () => {
  it.each([
    ["quick run", quickRun],
    ["deep run", deepRun],
  ])("the %s reads as the server's own verdict from its stored text", (_, record) => {
    const model = extractDashboard({
      responseText: record.final_output,
      visualBlocks: record.response_visuals,
    });
    expect(model.overallVerdict).toBe(record.overall_verdict);
    expect(model.recommendations.length).toBeGreaterThan(0);
    // Each recommendation is written out with its practicality review: the same cards.
    const records = [...record.recommendations, ...record.vetoed_solutions];
    expect(model.recommendations.map((item) => [item.title, item.score])).toEqual(
      records.slice(0, 4).map((item) => [item.title, item.average_feasibility ?? null]),
    );
    expect(model.executiveSummary).toContain(record.overall_verdict);
    expect(model.visualBlocks).toHaveLength(record.response_visuals.length);
  });

  it("turns the records of a deep run into scored cards, risks, scenarios and tables", () => {
    const model = dialogModel(deepRun);
    expect(model.overallVerdict).toBe("Conditional GO");
    expect(model.recommendations.map((item) => item.title)).toEqual(
      deepRun.recommendations.slice(0, 4).map((item) => item.title),
    );
    expect(model.recommendations[0].score).toBe(deepRun.recommendations[0].average_feasibility);
    expect(model.recommendations[0].status).toBe("repaired");
    expect(model.recommendations[0].conditions.length).toBeGreaterThan(0);
    expect(model.executiveSummary).toMatch(/^Conditional GO: we recommend/);
    // Score risks come first: the practicality gates named them.
    expect(model.risks.length).toBeGreaterThan(2);
    expect(model.risks.map((risk) => risk.id)).toEqual(
      model.risks.map((_, index) => `risk-${index + 1}`),
    );
    expect(model.risks.some((risk) => risk.mitigation !== null)).toBe(true);
    expect(model.scenarios.map((scenario) => scenario.name)).toEqual([
      "Downside (P10)",
      "Base (P50)",
      "Upside (P90)",
    ]);
    expect(model.financialTables.map((table) => table.title)).toContain("Financial outlook");
    expect(model.financialTables.length).toBeLessThanOrEqual(4);
  });
});

const record = (fields: Record<string, unknown>) => fields;

describe("verdicts", () => {
  it.each([
    ["We recommend that you proceed, subject to lender approval.", "Conditional GO"],
    ["Do not proceed.", "NO-GO"],
    ["Walk away.", "NO-GO"],
    ["We should wait for the audit.", "DEFER"],
    ["This happened a long time ago.", null],
    ["A conditional go for the pilot.", "Conditional GO"],
  ])("%s", (content, verdict) => {
    const model = extractDashboard({ recommendations: [record({ title: "Plan", content })] });
    expect(model.overallVerdict).toBe(verdict);
  });

  it("puts the verdict in front of a summary that does not say it", () => {
    const plan = (content: string) =>
      extractDashboard({
        recommendations: [record({ title: "Open the shop", content })],
        responseText: "Proceed with the lease of the corner unit.",
      }).executiveSummary;
    expect(plan("Lease the corner unit this spring.")).toMatch(
      /^GO\. Lease the corner unit this spring\./,
    );
    expect(plan("Go ahead with the corner unit this spring.")).toMatch(/^Go ahead/);
  });
});

describe("recommendations", () => {
  it("reads score and status of records, vetoed ones after them under the cap of four", () => {
    const model = extractDashboard({
      recommendations: [
        record({
          title: "A plan",
          content: "Open the corner unit in spring.",
          average_feasibility: 72,
          score_available: false,
          validation_state: "approved",
        }),
        record({
          title: "B plan",
          content: "Lease a van for deliveries first.",
          validation_state: "validation_incomplete",
        }),
        record({ title: "C plan", content: "Hire a second baker before opening." }),
      ],
      vetoedRecommendations: [
        record({ title: "D plan", content: "Buy the whole building outright." }),
        record({ title: "E plan", content: "Franchise the brand immediately." }),
      ],
    });
    expect(model.recommendations.map((item) => [item.title, item.score, item.status])).toEqual([
      ["A plan", null, "approved"],
      ["B plan", null, "validation incomplete"],
      ["C plan", null, "recommendation"],
      ["D plan", null, "recommendation"],
    ]);
  });

  it("parses up to five lines of a recommendations section of a stored text, keeping four", () => {
    const lines = [1, 2, 3, 4, 5, 6].map(
      (n) => `- Option ${n}: you should run pilot number ${n} in the old town.`,
    );
    const model = extractDashboard({ responseText: `## Recommendations\n\n${lines.join("\n")}` });
    expect(model.recommendations).toHaveLength(4);
    expect(model.recommendations[0]).toMatchObject({
      id: "parsed-rec-1",
      title: "Option 1: you should run pilot number 1 in the old town.",
      status: "unscored",
      score: null,
    });
  });

  it("drops empty, boilerplate and repeated items", () => {
    const model = extractDashboard({
      recommendations: [
        record({ title: "", content: "" }),
        record({ title: "No recommendation was provided", content: "" }),
        record({ title: "Open", content: "Open the corner unit." }),
        record({ title: "Open", content: "Open the corner unit." }),
      ],
    });
    expect(model.recommendations.map((item) => item.title)).toEqual(["Open"]);
  });
});

describe("empty input", () => {
  it("gives an empty dashboard with the fallback summary", () => {
    expect(extractDashboard({ responseText: "" })).toEqual({
      overallVerdict: null,
      executiveSummary: NO_EXECUTIVE_SUMMARY,
      recommendations: [],
      risks: [],
      scenarios: [],
      financialTables: [],
      supportingSections: [],
      visualBlocks: [],
    });
  });
});

describe("risks", () => {
  it("takes score risks first with their severity and mitigation, then text risks", () => {
    const model = extractDashboard({
      responseText:
        "Risk: rent escalation could erode margins; mitigation: negotiate caps\nKey risk: staff turnover is a real concern for the launch team.",
      recommendations: [
        record({
          title: "Open",
          content: "Open the unit.",
          feasibility_scores: [
            { score: 30, risks: ["Supplier delays in spring", "short"], mitigations: ["N/A"] },
            {
              score: 80,
              risks: ["A critical permit may be refused", "Rent escalation could erode margins;"],
              mitigations: ["", "Sign early"],
            },
          ],
        }),
      ],
    });
    expect(model.risks).toEqual([
      { id: "risk-1", risk: "Supplier delays in spring", severity: "High", mitigation: null },
      {
        id: "risk-2",
        risk: "A critical permit may be refused",
        severity: "High",
        mitigation: null,
      },
      {
        id: "risk-3",
        risk: "Rent escalation could erode margins;",
        severity: "Low",
        mitigation: "Sign early",
      },
      {
        id: "risk-4",
        risk: "Key risk: staff turnover is a real concern for the launch team.",
        severity: "Low",
        mitigation: null,
      },
    ]);
  });

  it("reads a labelled risk sentence without its label and mitigation clause", () => {
    const model = extractDashboard({
      responseText: "Risk: rent escalation could erode margins; mitigation: negotiate caps",
    });
    expect(model.risks).toEqual([
      {
        id: "risk-1",
        risk: "rent escalation could erode margins;",
        severity: "Low",
        mitigation: "negotiate caps",
      },
    ]);
  });
});

describe("scenarios and financial tables", () => {
  it("names scenarios from the case column of a table", () => {
    const text =
      "| Case | Revenue |\n| --- | --- |\n| Base | $1.2M |\n| Upside | $1.5M |\n| Downside | $0.9M |";
    const model = extractDashboard({ responseText: text });
    expect(model.scenarios).toEqual([
      { id: "scenario-1", name: "Base", signal: "Base | $1.2M", numbers: ["$1.2M"] },
      { id: "scenario-2", name: "Upside", signal: "Upside | $1.5M", numbers: ["$1.5M"] },
      { id: "scenario-3", name: "Downside", signal: "Downside | $0.9M", numbers: ["$0.9M"] },
    ]);
    expect(model.financialTables.map((table) => table.headers)).toEqual([["Case", "Revenue"]]);
  });

  it("falls back to scenario sentences and to a table of quantitative findings", () => {
    const text =
      "In the upside case revenue reaches $2M in year two.\nPrices | Amount\nThe widget costs 12 each and the gadget 30.\nOperating margin stays near 17% after rent.";
    const model = extractDashboard({ responseText: text });
    expect(model.scenarios.map((scenario) => [scenario.name, scenario.numbers])).toEqual([
      ["upside", ["$2M"]],
    ]);
    expect(model.financialTables).toHaveLength(1);
    expect(model.financialTables[0]).toMatchObject({
      id: "financial-findings",
      title: "Quantitative findings",
      headers: ["Finding", "Numbers"],
    });
    expect(model.financialTables[0].rows.map((row) => row[1])).toEqual(["$2M", "12, 30", "17%"]);
  });

  it("does not count a price list without financial words as a financial table", () => {
    const text = "| Item | Amount |\n| --- | --- |\n| Widget | 12 |\n| Gadget | 30 |";
    expect(extractDashboard({ responseText: text }).financialTables).toEqual([]);
  });
});

describe("supporting sections", () => {
  it("keeps long sections whose titles are not summary, risk or finance words", () => {
    const long =
      "The neighbouring town has two bakeries and a weekly market that draws buyers from nearby villages.";
    const model = extractDashboard({
      responseText: `## Market Overview\n\n${long}\n\n## Risk Summary\n\n${long}\n\n## Short\n\ntoo short`,
    });
    expect(model.supportingSections.map((section) => section.title)).toEqual(["Market Overview"]);
  });
});
