import { useEffect, useMemo, useRef, useState } from "react";
import {
  createConnectionMonitor,
  type ConnectionMonitor,
  type ConnectionState,
} from "../server/connection";

/** The connection state, kept by a monitor that runs from mount until unmount. */
export function useConnectionMonitor() {
  const [connection, setConnection] = useState<ConnectionState>("connecting");
  const monitorRef = useRef<ConnectionMonitor | null>(null);

  useEffect(() => {
    const monitor = createConnectionMonitor({ onState: setConnection });
    monitorRef.current = monitor;
    monitor.start();
    return () => {
      monitor.stop();
      monitorRef.current = null;
    };
  }, []);

  // A stable face for callers that outlive renders (the session sequences).
  const monitor = useMemo(
    () => ({
      start: () => monitorRef.current?.start(),
      reset: () => monitorRef.current?.reset(),
      restart: () => monitorRef.current?.restart(),
    }),
    [],
  );
  return { connection, setConnection, monitor };
}
