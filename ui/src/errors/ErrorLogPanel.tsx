// The error log as a modal window: tabs, search and filters, expandable rows, copy,
// exports of the filtered list and clearing. It follows the store live while open.
import {
  useEffect,
  useRef,
  useState,
  useSyncExternalStore,
  type MouseEvent,
  type ReactNode,
} from "react";
import {
  ERROR_CATEGORIES,
  ERROR_CATEGORY_NAMES,
  clearErrorLog,
  copyErrorEntry,
  copyIncidentReport,
  downloadTextFile,
  getErrorEntries,
  getIncidents,
  subscribeErrorLog,
  type ErrorCategory,
  type ErrorLogEntry,
  type ErrorSeverity,
  type Incident,
} from "./errorLog";
import {
  ERROR_EXPORT_KINDS,
  NO_FILTERS,
  clockTime,
  errorExportFile,
  filterErrorEntries,
  type ErrorFilters,
} from "./errorPanelModel";
import { useDialogFocus } from "../kit/dialogFocus";
import { LAYER_LEVEL, useEscapeLayer } from "../kit/escapeLayers";
import "./errorPanel.css";

const COPIED_MARKER_MS = 1500;

const SEVERITY_OPTIONS: readonly [ErrorSeverity | "", string][] = [
  ["", "All severity"],
  ["info", "Info"],
  ["warning", "Warning"],
  ["error", "Error"],
  ["critical", "Critical"],
];

/** Moves the "Copied" marker to an item; each marker's timer clears whatever marker stands then. */
function useCopiedMarker(): [string | null, (id: string) => void] {
  const [copiedId, setCopiedId] = useState<string | null>(null);
  const timers = useRef<number[]>([]);
  useEffect(() => () => timers.current.forEach((timer) => window.clearTimeout(timer)), []);
  const mark = (id: string) => {
    setCopiedId(id);
    timers.current.push(window.setTimeout(() => setCopiedId(null), COPIED_MARKER_MS));
  };
  return [copiedId, mark];
}

/** Closes on Escape (over any dialog under it); on close gives the focus back to where it was at opening. */
function useModalKeyboard(onClose: () => void) {
  useEscapeLayer(LAYER_LEVEL.errorLog, onClose);
  // Read while the panel renders for the first time: once it is on screen, the badge that
  // opened it is hidden and has lost the focus.
  const [opener] = useState(() => document.activeElement);
  useEffect(
    () => () => {
      if (opener instanceof HTMLElement && opener.isConnected) opener.focus();
    },
    [opener],
  );
}

function CopyButton({ copied, onCopy }: { copied: boolean; onCopy: () => void }) {
  return (
    <button
      type="button"
      className={`error-copy${copied ? " is-copied" : ""}`}
      onClick={(event: MouseEvent) => {
        event.stopPropagation();
        onCopy();
      }}
    >
      {copied ? "Copied" : "Copy"}
    </button>
  );
}

function SeverityWord({ severity }: { severity: ErrorSeverity }) {
  return <span className={`error-severity is-${severity}`}>{severity.toUpperCase()}</span>;
}

function EntryDetails({ entry }: { entry: ErrorLogEntry }) {
  const fields: [string, string | number | undefined][] = [
    ["Feature:", entry.feature],
    ["File:", entry.fileName],
    ["URL:", entry.url === undefined ? undefined : `${entry.method ?? ""} ${entry.url}`.trim()],
    ["Status:", entry.statusCode],
    ["Response:", entry.responseBody?.slice(0, 300)],
    ["Upload:", entry.uploadStatus],
    ["Detail:", entry.detail],
    ["Incident:", entry.incidentId],
  ];
  return (
    <div className="error-entry-details">
      {fields
        .filter(([, value]) => value !== undefined && value !== "")
        .map(([label, value]) => (
          <div key={label} className="error-detail-line">
            <span className="error-detail-label">{label}</span> {value}
          </div>
        ))}
      {entry.stack && (
        // Focusable, so that the keyboard can scroll a long stack.
        <pre className="error-stack" tabIndex={0}>
          {entry.stack}
        </pre>
      )}
    </div>
  );
}

/**
 * One clickable row: a click anywhere but its trailing control expands or collapses it.
 * The toggle is a real button (keyboard and assistive technology); the click reaches the
 * row through bubbling, so it toggles once.
 */
function RowLine(props: {
  expanded: boolean;
  onToggle: () => void;
  trailing: ReactNode;
  below?: ReactNode;
  children: ReactNode;
}) {
  return (
    <div className="error-row-line" onClick={props.onToggle}>
      <button type="button" className="error-row-toggle" aria-expanded={props.expanded}>
        {props.children}
      </button>
      {props.trailing}
      {props.below}
    </div>
  );
}

function EntryRow(props: {
  entry: ErrorLogEntry;
  expanded: boolean;
  copied: boolean;
  onToggle: () => void;
  onCopy: () => void;
}) {
  const { entry } = props;
  const categoryName = ERROR_CATEGORY_NAMES[entry.category] ?? entry.category;
  return (
    <li className={`error-row${props.expanded ? " is-expanded" : ""}`}>
      <RowLine
        expanded={props.expanded}
        onToggle={props.onToggle}
        trailing={<CopyButton copied={props.copied} onCopy={props.onCopy} />}
      >
        <SeverityWord severity={entry.severity} />
        <span className="error-category">{categoryName}</span>
        <span className="error-message">{entry.message}</span>
        <time className="error-time">{clockTime(entry.timestamp)}</time>
      </RowLine>
      {props.expanded && <EntryDetails entry={entry} />}
    </li>
  );
}

function IncidentRow(props: {
  incident: Incident;
  expanded: boolean;
  copied: boolean;
  onToggle: () => void;
  onCopy: () => void;
}) {
  const { incident } = props;
  return (
    <li className={`error-row${props.expanded ? " is-expanded" : ""}`}>
      <RowLine
        expanded={props.expanded}
        onToggle={props.onToggle}
        trailing={<CopyButton copied={props.copied} onCopy={props.onCopy} />}
        below={
          <span className="incident-meta">
            {incident.feature} · {incident.resolved ? "Resolved" : "Open"}
          </span>
        }
      >
        <span
          className={`incident-dot${incident.resolved ? " is-resolved" : ""}`}
          aria-hidden="true"
        />
        <span className="error-message">{incident.label}</span>
        <span className="incident-count">{incident.entries.length} errors</span>
        <time className="error-time">{clockTime(incident.timestamp)}</time>
      </RowLine>
      {props.expanded && (
        <ul className="incident-entries">
          {incident.entries.map((entry) => (
            <li key={entry.id}>
              <div className="incident-entry-line">
                <SeverityWord severity={entry.severity} />
                <span className="error-message">{entry.message}</span>
                {entry.fileName && <span className="error-file">{entry.fileName}</span>}
              </div>
              {entry.detail && <div className="incident-entry-detail">{entry.detail}</div>}
            </li>
          ))}
        </ul>
      )}
    </li>
  );
}

export function ErrorLogPanel({ onClose }: { onClose: () => void }) {
  const entries = useSyncExternalStore(subscribeErrorLog, getErrorEntries);
  const incidents = useSyncExternalStore(subscribeErrorLog, getIncidents);
  const [tab, setTab] = useState<"all" | "incidents">("all");
  const [filters, setFilters] = useState<ErrorFilters>(NO_FILTERS);
  const [expandedEntry, setExpandedEntry] = useState<string | null>(null);
  const [expandedIncident, setExpandedIncident] = useState<string | null>(null);
  const [copiedId, markCopied] = useCopiedMarker();
  const dialogRef = useRef<HTMLDivElement>(null);
  useModalKeyboard(onClose);
  const keepFocusInside = useDialogFocus(dialogRef);

  const visible = filterErrorEntries(entries, filters);
  const setFilter = (change: Partial<ErrorFilters>) => setFilters((now) => ({ ...now, ...change }));

  const exportAs = (kind: (typeof ERROR_EXPORT_KINDS)[number]) => {
    const file = errorExportFile(kind, visible, new Date());
    downloadTextFile(file.text, file.fileName);
  };
  const clearAll = () => {
    if (entries.length === 0 && incidents.length === 0) clearErrorLog();
    else if (window.confirm("Clear all logged errors?")) clearErrorLog();
  };

  return (
    <div className="error-panel-backdrop" onClick={onClose}>
      <div
        ref={dialogRef}
        className="error-panel"
        role="dialog"
        aria-modal="true"
        aria-labelledby="error-panel-title"
        tabIndex={-1}
        onKeyDown={keepFocusInside}
        onClick={(event) => event.stopPropagation()}
      >
        <div className="error-panel-titlebar">
          <h2 id="error-panel-title">Error Log</h2>
          <span className="error-panel-count">{visible.length} entries</span>
          <span className="error-panel-gap" />
          <div className="error-panel-tabs" role="tablist">
            <button
              type="button"
              role="tab"
              aria-selected={tab === "all"}
              className={tab === "all" ? "is-active" : undefined}
              onClick={() => setTab("all")}
            >
              All Errors
            </button>
            <button
              type="button"
              role="tab"
              aria-selected={tab === "incidents"}
              className={tab === "incidents" ? "is-active" : undefined}
              onClick={() => setTab("incidents")}
            >
              Incidents ({incidents.length})
            </button>
          </div>
          <button type="button" className="error-panel-close" aria-label="Close" onClick={onClose}>
            ×
          </button>
        </div>
        <div className="error-panel-toolbar">
          <input
            type="search"
            className="error-panel-search"
            placeholder="Search errors..."
            aria-label="Search errors"
            value={filters.search}
            onChange={(event) => setFilter({ search: event.target.value })}
          />
          <select
            aria-label="Severity"
            value={filters.severity}
            onChange={(event) => setFilter({ severity: event.target.value as ErrorSeverity | "" })}
          >
            {SEVERITY_OPTIONS.map(([value, label]) => (
              <option key={label} value={value}>
                {label}
              </option>
            ))}
          </select>
          <select
            aria-label="Category"
            value={filters.category}
            onChange={(event) => setFilter({ category: event.target.value as ErrorCategory | "" })}
          >
            <option value="">All categories</option>
            {ERROR_CATEGORIES.map((category) => (
              <option key={category} value={category}>
                {ERROR_CATEGORY_NAMES[category]}
              </option>
            ))}
          </select>
          {ERROR_EXPORT_KINDS.map((kind) => (
            <button
              key={kind}
              type="button"
              className="error-export"
              onClick={() => exportAs(kind)}
            >
              .{kind}
            </button>
          ))}
          <button type="button" className="error-clear" onClick={clearAll}>
            Clear all
          </button>
        </div>
        <div className="error-panel-body">
          {tab === "all" ? (
            visible.length === 0 ? (
              <p className="error-panel-empty">No errors recorded</p>
            ) : (
              <ul className="error-rows">
                {visible.map((entry) => (
                  <EntryRow
                    key={entry.id}
                    entry={entry}
                    expanded={expandedEntry === entry.id}
                    copied={copiedId === entry.id}
                    onToggle={() => setExpandedEntry((id) => (id === entry.id ? null : entry.id))}
                    onCopy={() => {
                      void copyErrorEntry(entry);
                      markCopied(entry.id);
                    }}
                  />
                ))}
              </ul>
            )
          ) : incidents.length === 0 ? (
            <p className="error-panel-empty">No incidents recorded</p>
          ) : (
            <ul className="error-rows">
              {incidents.map((incident) => (
                <IncidentRow
                  key={incident.id}
                  incident={incident}
                  expanded={expandedIncident === incident.id}
                  copied={copiedId === incident.id}
                  onToggle={() =>
                    setExpandedIncident((id) => (id === incident.id ? null : incident.id))
                  }
                  onCopy={() => {
                    void copyIncidentReport(incident);
                    markCopied(incident.id);
                  }}
                />
              ))}
            </ul>
          )}
        </div>
      </div>
    </div>
  );
}
