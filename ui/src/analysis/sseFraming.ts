// Framing of the analysis event stream: the decoded body text is cut into frames
// at every blank line (two line feeds), and a frame "data: <JSON>" carries one event.
//
// The splitter only ever scans newly received text, and joins the pieces of a
// frame once, when the frame is complete, so the work is linear in the bytes
// received even for a frame of many megabytes arriving in tiny chunks.

const SEPARATOR = "\n\n";
const DATA_PREFIX = "data: ";

export class FrameSplitter {
  /** Pieces of the frame under way; together they never hold a separator. */
  private pending: string[] = [];
  private pendingEndsWithLineFeed = false;

  /** Adds received text; returns the frames it completes, in order. */
  push(text: string): string[] {
    const frames: string[] = [];
    let start = 0;
    // A separator split across two pieces: "…\n" then "\n…".
    if (this.pendingEndsWithLineFeed && text.startsWith("\n")) {
      const joined = this.takePending();
      frames.push(joined.slice(0, -1));
      start = 1;
    }
    for (
      let end = text.indexOf(SEPARATOR, start);
      end !== -1;
      end = text.indexOf(SEPARATOR, start)
    ) {
      frames.push(this.takePending() + text.slice(start, end));
      start = end + SEPARATOR.length;
    }
    if (start < text.length) {
      this.pending.push(start === 0 ? text : text.slice(start));
      this.pendingEndsWithLineFeed = text.endsWith("\n");
    }
    return frames;
  }

  /** The text after the last separator: at the end of the body it is the last frame. */
  finish(): string {
    return this.takePending();
  }

  private takePending(): string {
    const joined = this.pending.length === 1 ? this.pending[0] : this.pending.join("");
    this.pending = [];
    this.pendingEndsWithLineFeed = false;
    return joined;
  }
}

/**
 * The JSON value of a "data: " frame, or nothing for a frame to skip: one that,
 * trimmed, does not start with "data: " (comments, "event:" or "id:" lines, "data:"
 * without the blank) or whose JSON does not parse.
 */
export function parseDataFrame(frame: string): unknown {
  const trimmed = frame.trim();
  if (!trimmed.startsWith(DATA_PREFIX)) return undefined;
  try {
    return JSON.parse(trimmed.slice(DATA_PREFIX.length));
  } catch {
    return undefined;
  }
}
