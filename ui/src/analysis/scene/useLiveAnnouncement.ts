import { useEffect, useRef, useState } from "react";

/** A polite announcement when a flag turns on or off (never for its first value). */
export function useLiveAnnouncement(on: boolean, started: string, finished: string): string {
  const [text, setText] = useState("");
  const previous = useRef(on);
  useEffect(() => {
    if (previous.current === on) return;
    previous.current = on;
    setText(on ? started : finished);
  }, [on, started, finished]);
  return text;
}
