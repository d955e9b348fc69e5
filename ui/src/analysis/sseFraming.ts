// Framing of the analysis event stream: the decoded body text is cut into frames
// at every blank line (two line feeds), and a frame "data: <JSON>" carries one event.
//
// The splitter only ever scans newly received text, and joins the pieces of a
// frame once, when the frame is complete, so the work is linear in the bytes
// received even for a frame of many megabytes arriving in tiny chunks.

const SEPARATOR = "\n\n";
const DATA_PREFIX = "data: ";

const LINE_FEED = 10;

/** Most chunks complete no frame: they all share this one empty answer instead of a new array. */
const NO_FRAMES: readonly string[] = Object.freeze([]);

export class FrameSplitter {
  /** Pieces of the frame under way; together they never hold a separator. */
  private readonly pending: string[] = [];
  private pendingEndsWithLineFeed = false;

  /** Adds received text; returns the frames it completes, in order. */
  push(text: string): readonly string[] {
    let start = 0;
    let end = text.indexOf(SEPARATOR);
    // The common case of a chunk inside a frame: keep it and answer without allocating.
    if (end === -1 && !(this.pendingEndsWithLineFeed && text.charCodeAt(0) === LINE_FEED)) {
      if (text.length > 0) {
        this.pending.push(text);
        this.pendingEndsWithLineFeed = text.charCodeAt(text.length - 1) === LINE_FEED;
      }
      return NO_FRAMES;
    }
    const frames: string[] = [];
    // A separator split across two pieces: "…\n" then "\n…".
    if (this.pendingEndsWithLineFeed && text.charCodeAt(0) === LINE_FEED) {
      frames.push(this.takePending().slice(0, -1));
      start = 1;
      end = text.indexOf(SEPARATOR, start);
    }
    while (end !== -1) {
      const piece = text.slice(start, end);
      if (this.pending.length === 0) frames.push(piece);
      else {
        this.pending.push(piece);
        frames.push(this.takePending());
      }
      start = end + SEPARATOR.length;
      end = text.indexOf(SEPARATOR, start);
    }
    if (start < text.length) {
      this.pending.push(start === 0 ? text : text.slice(start));
      this.pendingEndsWithLineFeed = text.charCodeAt(text.length - 1) === LINE_FEED;
    }
    return frames;
  }

  /** The text after the last separator: at the end of the body it is the last frame. */
  finish(): string {
    return this.takePending();
  }

  private takePending(): string {
    const joined = this.pending.length === 1 ? this.pending[0] : this.pending.join("");
    this.pending.length = 0;
    this.pendingEndsWithLineFeed = false;
    return joined;
  }
}

/**
 * The text after "data: " of a frame, or nothing for a frame that, trimmed, does
 * not start that way (comments, "event:" or "id:" lines, "data:" without the blank).
 */
export function frameData(frame: string): string | undefined {
  // Index arithmetic instead of trim(): one slice of the frame rather than two copies.
  let first = 0;
  while (first < frame.length && isAsciiSpace(frame.charCodeAt(first))) first += 1;
  let last = frame.length;
  while (last > first && isAsciiSpace(frame.charCodeAt(last - 1))) last -= 1;
  // A frame that may end in other Unicode white space follows trim()'s exact rules.
  if (first < last && (frame.charCodeAt(first) > 127 || frame.charCodeAt(last - 1) > 127)) {
    const trimmed = frame.trim();
    return trimmed.startsWith(DATA_PREFIX) ? trimmed.slice(DATA_PREFIX.length) : undefined;
  }
  return last - first >= DATA_PREFIX.length && frame.startsWith(DATA_PREFIX, first)
    ? frame.slice(first + DATA_PREFIX.length, last)
    : undefined;
}

/** The white space trim() removes within ASCII: tab to carriage return, and the blank. */
function isAsciiSpace(code: number): boolean {
  return code === 32 || (code >= 9 && code <= 13);
}

/** The JSON value of a "data: " frame, or nothing for a frame to skip (see `frameData`, bad JSON). */
export function parseDataFrame(frame: string): unknown {
  const data = frameData(frame);
  if (data === undefined) return undefined;
  try {
    return JSON.parse(data);
  } catch {
    return undefined;
  }
}
