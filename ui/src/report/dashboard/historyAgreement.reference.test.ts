// A history entry holds only the final response text and the visuals. Read by the real
// extraction, the text of real reference server runs must give the report the live dialog
// gave from the structured result: recommendations with their scores and states, the
// verdict, the executive summary, the risks and the scenarios.

import { afterAll, beforeAll, describe, expect, it } from "vitest";
import { normalizeAnalysisResult } from "../../analysis/result";
import type { AnalysisRequestFields } from "../../analysis/request";
import { composeResponseText } from "../../result/responseText";
import { runReferenceAnalyses } from "../../testing/referenceAnalysis";
import {
  referenceServerSkipReason,
  startReferenceServer,
  type ReferenceServer,
} from "../../testing/referenceServer";
import { extractDashboard } from "./extractDashboard";
import type { DashboardModel } from "./model";

const ACCOUNT = { username: "vera", password: "agreement check 7", role: "client" } as const;

const BRIEFS: readonly AnalysisRequestFields[] = [
  {
    problem_statement:
      "Should we open a second bakery in the neighbouring town next spring? We have 180000 EUR saved and the lease is 2400 EUR a month.",
  },
  {
    problem_statement:
      "Should we raise the price of our cloud backup plan from $9.50 to $10.25 a month in March, with 4,200 subscribers and 3.1% monthly churn?",
    feasibility_threshold: 1,
  },
  {
    problem_statement:
      "Should we buy the competing print shop for $3.2M, or expand our own shop for $1.1M? Revenue is $2.4M at a 14% margin.",
    analysis_mode: "full",
  },
  {
    problem_statement:
      "Should we move our warehouse from Leeds to Sheffield to cut rent by 30%? The move costs about £450,000.",
    analysis_mode: "full",
    feasibility_threshold: 100,
  },
  {
    problem_statement: "Should we launch a subscription box for our coffee roastery this autumn?",
    feasibility_threshold: 95,
    max_total_llm_calls: 4,
  },
];

/**
 * What both readers must agree on; the financial tables and appendix may differ, and a
 * recommendation's id is a key the reader never sees.
 */
function agreed(model: DashboardModel) {
  return {
    verdict: model.overallVerdict,
    summary: model.executiveSummary,
    recommendations: model.recommendations.map(({ id: _id, ...shown }) => shown),
    risks: model.risks,
    scenarios: model.scenarios,
  };
}

describe.skipIf(referenceServerSkipReason !== undefined)(
  "the history text and the live result give the same report",
  () => {
    let server: ReferenceServer;
    let records: Record<string, unknown>[];

    beforeAll(async () => {
      server = await startReferenceServer({ accounts: [ACCOUNT] });
      records = await runReferenceAnalyses(server.url, ACCOUNT, BRIEFS);
    }, 120_000);
    afterAll(() => server?.stop());

    it("for every brief", () => {
      const verdicts = new Set<string | null>();
      const states = new Set<string>();
      for (const record of records) {
        const result = normalizeAnalysisResult(record);
        const live = extractDashboard({
          responseText: composeResponseText(result),
          recommendations: result.recommendations,
          vetoedRecommendations: result.vetoed_solutions,
          visualBlocks: result.response_visuals,
        });
        const stored = extractDashboard({
          responseText: record.final_output,
          visualBlocks: record.response_visuals,
        });
        expect(agreed(stored), String(record.problem_statement)).toEqual(agreed(live));
        expect(live.recommendations.length).toBeGreaterThan(0);
        verdicts.add(live.overallVerdict);
        for (const item of live.recommendations)
          states.add(item.score === null ? item.status : "scored");
      }
      // The briefs reach several verdicts, and both scored and unscored recommendations.
      expect(verdicts.size).toBeGreaterThanOrEqual(2);
      expect(states.has("scored")).toBe(true);
    });
  },
);
