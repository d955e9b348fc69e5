import { memo, useEffect, useLayoutEffect, useRef, useState } from "react";
import { RichText } from "../../report/text";

/**
 * While the stream follows the end of a long thinking text it draws only its last part: the box
 * shows about a dozen lines, and every hand-over lays out and paints the drawn text of every
 * visible tile again, so the drawn length is what the scene costs under a fast stream.
 */
export const THINKING_FOLLOWED_CHARS = 1200;
/** The stream follows new text while the reader is this close to its end. */
const FOLLOW_SLACK_PX = 24;
/** A stream this close to the view counts as in view, so it is drawn before it scrolls in. */
const IN_VIEW_MARGIN_PX = 200;

/**
 * The end of a thinking text for display: at most `limit` characters, starting on a paragraph or
 * line. The cut moves forward in steps of half the limit, so while a text grows the shown part
 * keeps its start and its paragraphs: each hand-over redraws and lays out only the end.
 */
export function thinkingTail(text: string, limit = THINKING_FOLLOWED_CHARS): string {
  if (text.length <= limit) return text;
  const step = limit / 2;
  const from = Math.floor(Math.ceil((text.length - limit) / step) * step);
  // A break is taken while at least a quarter of the limit follows it.
  const latest = from + step / 2;
  const paragraph = text.indexOf("\n\n", from);
  if (paragraph !== -1 && paragraph < latest) return text.slice(paragraph + 2);
  const line = text.indexOf("\n", from);
  if (line !== -1 && line < latest) return text.slice(line + 1);
  return text.slice(from);
}

/**
 * A unit's thinking, redrawn only when its text changed. A stream out of view keeps the text it
 * drew and is not laid out, until it comes near the view again.
 *
 * A reader who scrolls back (or asks for the beginning) gets the whole text, from its first line.
 *
 * The box lays its content out from the end (a reversed column: the scroll origin is the end),
 * so a reader at the end stays there as the text grows, with no script reading or setting the
 * scroll position on each hand-over. A reader who scrolled back keeps the place: once the grown
 * text is laid out, and before it is painted, the position moves by the growth.
 */
export const ThinkingStream = memo(function ThinkingStream({ text }: { text: string }) {
  const box = useRef<HTMLDivElement>(null);
  const content = useRef<HTMLDivElement>(null);
  const [inView, setInView] = useState(true);
  const [following, setFollowing] = useState(true);
  /** Set when the drawn part grows at its start, which moves nothing the reader sees. */
  const grownAtStart = useRef(false);
  /** Set by "Show the beginning": once the whole text is drawn, the view goes to its start. */
  const toStart = useRef(false);

  useLayoutEffect(() => {
    const element = box.current;
    if (following || !toStart.current || !element) return;
    toStart.current = false;
    element.scrollTop = -element.scrollHeight;
  }, [following]);

  const showBeginning = () => {
    grownAtStart.current = true;
    toStart.current = true;
    setFollowing(false);
  };

  useEffect(() => {
    const element = box.current;
    if (!element || typeof IntersectionObserver !== "function") return;
    const observer = new IntersectionObserver(
      (entries) => setInView(entries[entries.length - 1].isIntersecting),
      { rootMargin: `${IN_VIEW_MARGIN_PX}px` },
    );
    observer.observe(element);
    return () => observer.disconnect();
  }, []);

  useEffect(() => {
    const element = box.current;
    const inner = content.current;
    if (!element || !inner || typeof ResizeObserver !== "function") return;
    // Taken from the first report (sent once the content is laid out), not read here: reading
    // it here would lay out every new tile while the scene mounts.
    let height: number | null = null;
    const observer = new ResizeObserver((entries) => {
      const now = entries[entries.length - 1].contentRect.height;
      const grown = height === null ? 0 : now - height;
      height = now;
      // Measured from the end: 0 at the end, growing as the reader scrolls back.
      const back = Math.abs(element.scrollTop);
      if (grownAtStart.current) grownAtStart.current = false;
      else if (back > FOLLOW_SLACK_PX) element.scrollTop = -(back + grown);
      else if (back > 0) element.scrollTop = 0;
    });
    observer.observe(inner);
    return () => observer.disconnect();
  }, []);

  return (
    <div
      ref={box}
      className="theory-thinking-stream"
      // Focusable, so that the keyboard can scroll back through the thinking.
      tabIndex={0}
      onScroll={(event) => {
        const follows = Math.abs(event.currentTarget.scrollTop) <= FOLLOW_SLACK_PX;
        if (follows === following) return;
        // Leaving the end draws the whole text, the part added before what the reader sees.
        grownAtStart.current = !follows && thinkingTail(text) !== text;
        setFollowing(follows);
      }}
    >
      <div ref={content} className="theory-thinking-content">
        <StreamText
          text={text}
          limit={following ? THINKING_FOLLOWED_CHARS : Infinity}
          live={inView}
          onShowBeginning={showBeginning}
        />
      </div>
    </div>
  );
});

/** A stream's text; while the stream is out of view, what it drew last stays. */
const StreamText = memo(
  function StreamText(props: {
    text: string;
    limit: number;
    live: boolean;
    onShowBeginning: () => void;
  }) {
    const { text, limit } = props;
    const shown = thinkingTail(text, limit);
    return (
      <>
        {shown !== text && (
          <button type="button" className="theory-thinking-earlier" onClick={props.onShowBeginning}>
            … Show the beginning
          </button>
        )}
        {text ? (
          <RichText text={shown} compact />
        ) : (
          <p className="theory-thinking-empty">Waiting for first thought...</p>
        )}
      </>
    );
  },
  (before, after) => (before.text === after.text && before.limit === after.limit) || !after.live,
);
