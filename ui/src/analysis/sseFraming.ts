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

/** Where a splitter hands its frames: a frame lying whole in the received text, or one joined from pieces. */
interface FrameSink {
  inText(text: string, start: number, end: number): void;
  joined(frame: string): void;
}

export class FrameSplitter {
  /**
   * The frame under way, never holding a separator. Received text is appended with `+`, which
   * V8 keeps as a rope of the pieces and copies once, when the frame is read: faster than
   * joining an array of them, and just as linear.
   */
  private pending = "";
  private pendingEndsWithLineFeed = false;
  private frames: string[] = [];
  private onData: (data: string) => void = () => {};

  /** Collects whole frames for `push`. */
  private readonly frameSink: FrameSink = {
    inText: (text, start, end) => this.frames.push(text.slice(start, end)),
    joined: (frame) => this.frames.push(frame),
  };

  /** Hands over only the data of "data: " frames, cut straight out of the received text. */
  private readonly dataSink: FrameSink = {
    inText: (text, start, end) => {
      const data = dataBetween(text, start, end);
      if (data !== undefined) this.onData(data);
    },
    joined: (frame) => {
      const data = frameData(frame);
      if (data !== undefined) this.onData(data);
    },
  };

  /** Adds received text; returns the frames it completes, in order. */
  push(text: string): readonly string[] {
    if (!this.split(text, this.frameSink)) return NO_FRAMES;
    const frames = this.frames;
    this.frames = [];
    return frames;
  }

  /**
   * Adds received text and hands `onData` the text after "data: " of each frame it completes,
   * in order (as `frameData` gives it; other frames are skipped). The stream's fast path: a
   * frame that lies whole in `text` is never copied on its own, only its data is.
   */
  pushData(text: string, onData: (data: string) => void): void {
    this.onData = onData;
    this.split(text, this.dataSink);
  }

  /** The text after the last separator: at the end of the body it is the last frame. */
  finish(): string {
    return this.takePending();
  }

  /** Cuts `text` at blank lines into `sink`; false when it completed no frame. */
  private split(text: string, sink: FrameSink): boolean {
    let start = 0;
    let end = text.indexOf(SEPARATOR);
    const splitSeparator = this.pendingEndsWithLineFeed && text.charCodeAt(0) === LINE_FEED;
    // The common case of a chunk inside a frame: keep it and answer without allocating.
    if (end === -1 && !splitSeparator) {
      if (text.length > 0) {
        this.pending += text;
        this.pendingEndsWithLineFeed = text.charCodeAt(text.length - 1) === LINE_FEED;
      }
      return false;
    }
    // A separator split across two pieces: "…\n" then "\n…".
    if (splitSeparator) {
      sink.joined(this.takePending().slice(0, -1));
      start = 1;
      end = text.indexOf(SEPARATOR, start);
    }
    while (end !== -1) {
      if (this.pending.length === 0) sink.inText(text, start, end);
      else {
        this.pending += text.slice(start, end);
        sink.joined(this.takePending());
      }
      start = end + SEPARATOR.length;
      end = text.indexOf(SEPARATOR, start);
    }
    if (start < text.length) {
      this.pending += start === 0 ? text : text.slice(start);
      this.pendingEndsWithLineFeed = text.charCodeAt(text.length - 1) === LINE_FEED;
    }
    return true;
  }

  private takePending(): string {
    const frame = this.pending;
    this.pending = "";
    this.pendingEndsWithLineFeed = false;
    return frame;
  }
}

/**
 * The text after "data: " of a frame, or nothing for a frame that, trimmed, does
 * not start that way (comments, "event:" or "id:" lines, "data:" without the blank).
 */
export function frameData(frame: string): string | undefined {
  return dataBetween(frame, 0, frame.length);
}

/** `frameData` of the frame text[start, end), read in place. */
function dataBetween(text: string, start: number, end: number): string | undefined {
  // Index arithmetic instead of trim(): one slice of the data rather than copies of the frame.
  let first = start;
  while (first < end && isAsciiSpace(text.charCodeAt(first))) first += 1;
  let last = end;
  while (last > first && isAsciiSpace(text.charCodeAt(last - 1))) last -= 1;
  // A frame that may end in other Unicode white space follows trim()'s exact rules.
  if (first < last && (text.charCodeAt(first) > 127 || text.charCodeAt(last - 1) > 127)) {
    const trimmed = text.slice(start, end).trim();
    return trimmed.startsWith(DATA_PREFIX) ? trimmed.slice(DATA_PREFIX.length) : undefined;
  }
  return last - first >= DATA_PREFIX.length && text.startsWith(DATA_PREFIX, first)
    ? text.slice(first + DATA_PREFIX.length, last)
    : undefined;
}

/** The white space trim() removes within ASCII: tab to carriage return, and the blank. */
function isAsciiSpace(code: number): boolean {
  return code === 32 || (code >= 9 && code <= 13);
}

/** The JSON value of a "data: " frame, or nothing for a frame to skip (see `frameData`, bad JSON). */
export function parseDataFrame(frame: string): unknown {
  const data = frameData(frame);
  return data === undefined ? undefined : parseData(data);
}

/** The JSON value of a frame's data, or nothing when it does not parse. */
export function parseData(data: string): unknown {
  try {
    return JSON.parse(data);
  } catch {
    return undefined;
  }
}
