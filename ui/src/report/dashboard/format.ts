/** Texts of the dashboard header: tiles, durations, prompt shortening and score bands. */

export function formatGeneratedAt(value: string | undefined): string {
  const date = value ? new Date(value) : null;
  if (!date || Number.isNaN(date.getTime())) return "Current session";
  return date.toLocaleString(undefined, {
    month: "short",
    day: "numeric",
    year: "numeric",
    hour: "numeric",
    minute: "2-digit",
  });
}

export function formatDuration(ms: number | undefined): string | null {
  if (ms === undefined || !Number.isFinite(ms) || ms <= 0) return null;
  if (ms < 1000) return `${Math.round(ms)} ms`;
  const seconds = Math.round(ms / 1000);
  return seconds < 90 ? `${seconds} sec` : `${Math.round(seconds / 60)} min`;
}

export const collapsePrompt = (text: string) => text.replace(/\s+/g, " ").trim();

export interface ShortPrompt {
  readonly text: string;
  readonly truncated: boolean;
}

/** Cut at the last blank or punctuation when it is far enough in, else at the limit. */
export function truncatePrompt(text: string, limit: number): ShortPrompt {
  const full = collapsePrompt(text);
  if (full.length <= limit) return { text: full, truncated: false };
  const head = full.slice(0, limit + 1);
  const cut = Math.max(...[" ", ",", ";", ".", ")"].map((mark) => head.lastIndexOf(mark)));
  const end = cut >= Math.floor(0.7 * limit) ? cut : limit;
  return {
    text: `${full
      .slice(0, end)
      .replace(/[\s,;.()]+$/, "")
      .trim()}...`,
    truncated: true,
  };
}

export type ScoreBand = "unknown" | "high" | "medium" | "low";

export function scoreBand(score: number | null): ScoreBand {
  if (score === null) return "unknown";
  if (score >= 80) return "high";
  return score >= 50 ? "medium" : "low";
}

export const plural = (count: number, word: string) => `${count} ${word}${count === 1 ? "" : "s"}`;
