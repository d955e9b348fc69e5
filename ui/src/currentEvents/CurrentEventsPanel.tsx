import { useEffect, useRef, useState } from "react";
import "./currentEvents.css";
import { listCommentaries, type Commentary } from "../server/currentEvents";
import { citedFrameworks, formatGeneratedAt } from "./commentaryText";

export const CURRENT_EVENTS_LIMIT = 5;

/** Only web addresses become links; anything else (a "javascript:" address) stays text. */
export function isWebAddress(address: unknown): address is string {
  if (typeof address !== "string") return false;
  try {
    const { protocol } = new URL(address);
    return protocol === "http:" || protocol === "https:";
  } catch {
    return false;
  }
}

/**
 * The latest commentaries on current events, under the main header. A feed that
 * fails or is empty leaves the panel out, silently; it is asked again each time the
 * server comes back (`connected` turns true), so the panel returns with the server.
 */
export function CurrentEventsPanel({ connected = true }: { connected?: boolean }) {
  const [commentaries, setCommentaries] = useState<Commentary[] | null>(null);
  const [failed, setFailed] = useState(false);
  const [loads, setLoads] = useState(0);
  const wasConnected = useRef(connected);

  useEffect(() => {
    if (connected && !wasConnected.current) setLoads((count) => count + 1);
    wasConnected.current = connected;
  }, [connected]);

  useEffect(() => {
    const controller = new AbortController();
    listCommentaries(CURRENT_EVENTS_LIMIT, controller.signal).then(
      (list) => {
        if (controller.signal.aborted) return;
        setCommentaries(Array.isArray(list) ? list : []);
        setFailed(false);
      },
      () => {
        if (!controller.signal.aborted) setFailed(true);
      },
    );
    return () => controller.abort();
  }, [loads]);

  if (failed || commentaries?.length === 0) return null;
  return (
    <section className="current-events" aria-labelledby="current-events-title">
      <h2 id="current-events-title" className="current-events-title">
        Sagewell on current events
      </h2>
      {commentaries === null ? (
        <p className="current-events-loading">Loading…</p>
      ) : (
        <div className="current-events-list">
          {commentaries.map((item, index) => (
            <CommentaryItem key={item.id ?? index} item={item} />
          ))}
        </div>
      )}
    </section>
  );
}

function CommentaryItem({ item }: { item: Commentary }) {
  const cited = citedFrameworks(item.citations);
  return (
    <article className="current-events-item">
      <h3 className="current-events-headline">{item.event_headline}</h3>
      {isWebAddress(item.event_url) ? (
        <a
          className="current-events-link tabular"
          href={item.event_url}
          target="_blank"
          rel="noopener noreferrer"
        >
          {item.event_url}
        </a>
      ) : (
        <p className="current-events-link tabular">{item.event_url}</p>
      )}
      <p className="current-events-commentary">{item.commentary}</p>
      {cited.length > 0 && <p className="current-events-cited">Cited: {cited.join(", ")}</p>}
      <p className="current-events-time tabular">{formatGeneratedAt(item.generated_at)}</p>
    </article>
  );
}
