/** The plain texts a finished run is saved as: the response, the Markdown file and its name. */

import type { AnalysisResult, Recommendation } from "../analysis/result";
import { fileSlug } from "../report/export/exportTitle";

const present = (value: unknown): value is string => typeof value === "string" && value !== "";

function itemBlock(item: Recommendation): string {
  const steps = (Array.isArray(item.suggested_actions) ? item.suggested_actions : [])
    .map((action) => (typeof action === "object" && action !== null ? action.description : ""))
    .filter(present);
  return [
    `### ${item.title ?? ""}`,
    item.content ?? "",
    present(item.reasoning) ? `Reasoning: ${item.reasoning}` : "",
    steps.length > 0 ? ["Next steps:", ...steps.map((step) => `- ${step}`)].join("\n") : "",
  ]
    .filter((part) => part !== "")
    .join("\n\n");
}

/** Recommendations and vetoed solutions as Markdown; empty when the run has neither. */
export function composeResponseText(
  result: Pick<AnalysisResult, "recommendations" | "vetoed_solutions">,
): string {
  const blocks: string[] = [];
  for (const [heading, items] of [
    ["Recommendations", result.recommendations],
    ["Vetoed Solutions", result.vetoed_solutions],
  ] as const) {
    if (items.length === 0) continue;
    blocks.push(`## ${heading}`, ...items.map(itemBlock));
  }
  return blocks.join("\n\n");
}

export const DEFAULT_EXPORT_TITLE = "Sagewell response";

/** The title downloads of the current run carry: the trimmed brief, or the default. */
export function exportTitle(problemStatement: string): string {
  return problemStatement.trim() || DEFAULT_EXPORT_TITLE;
}

/** A file name safe on every system: lower-case letters, digits and dashes, at most 72. */
export function exportFileName(title: string, extension: string): string {
  return `${fileSlug(title, "sagewell-response")}.${extension}`;
}

/** The Markdown download: title, the prompt and the response, joined by line feeds. */
export function markdownDocument(
  title: string,
  problemStatement: string,
  responseText: string,
): string {
  return [
    `# ${title}`,
    "",
    "## Prompt",
    problemStatement.trim() || title,
    "",
    "## Response",
    responseText,
  ].join("\n");
}
