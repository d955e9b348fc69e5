import { useEffect, useRef, useState, type ReactNode } from "react";

export interface VizFrameProps {
  readonly mode: string;
  readonly artifactId: string;
  readonly children: ReactNode;
}

/** Shows its chart only while it is in the viewport; visible until told otherwise. */
export function VizFrame({ mode, artifactId, children }: VizFrameProps) {
  const frame = useRef<HTMLDivElement>(null);
  const [visible, setVisible] = useState(true);
  useEffect(() => {
    const element = frame.current;
    if (!element || typeof IntersectionObserver === "undefined") return undefined;
    const observer = new IntersectionObserver((entries) => {
      const last = entries[entries.length - 1];
      if (last) setVisible(last.isIntersecting);
    });
    observer.observe(element);
    return () => observer.disconnect();
  }, []);
  return (
    <div ref={frame} className={`viz-frame mode-${mode}`} data-artifact-id={artifactId}>
      {visible ? children : <p className="viz-offscreen">visualization paused offscreen</p>}
    </div>
  );
}
