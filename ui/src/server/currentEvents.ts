// The public feed of commentaries on current events. It is read without the token,
// is not logged and never touches the session.

import { ApiError, getApiBaseUrl } from "./apiClient";

export interface CommentaryCitation {
  readonly framework_name?: string;
}

export interface Commentary {
  readonly id: string;
  readonly event_headline: string;
  readonly event_url: string;
  readonly commentary: string;
  readonly citations?: readonly CommentaryCitation[];
  readonly generated_at: string;
}

export async function listCommentaries(limit = 10, signal?: AbortSignal): Promise<Commentary[]> {
  const url = `${getApiBaseUrl()}/current-events/commentaries?limit=${encodeURIComponent(limit)}`;
  const response = await fetch(url, { mode: "cors", credentials: "omit", signal });
  if (!response.ok) throw new ApiError(response.status, await response.text());
  return (await response.json()) as Commentary[];
}
