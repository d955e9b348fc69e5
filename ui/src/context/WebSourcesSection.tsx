import type { ScrapedSource } from "../server/apiClient";
import type { SourceType } from "../server/dataSources";
import { NON_OPERATOR_HINT, SOURCE_TEXT_LENGTH, cut } from "./contextTexts";
import type { ClientContextActions } from "./useClientContext";

const URL_PLACEHOLDER = "https://example.com/industry-report";

const MODES: ReadonlyArray<[SourceType, string]> = [
  ["url", "URL"],
  ["search_query", "Search"],
];

/** Web sources the server scrapes; managed by operators only. */
export function WebSourcesSection(props: {
  operator: boolean;
  sources: readonly ScrapedSource[];
  actions: ClientContextActions;
}) {
  const { actions, sources } = props;
  const { form } = actions;
  return (
    <section className="data-section" aria-labelledby="web-sources-title">
      <h3 id="web-sources-title" className="data-section-title">
        Web Sources {props.operator && <span className="data-count">{sources.length} sources</span>}
      </h3>
      {!props.operator ? (
        <p className="data-panel-hint">{NON_OPERATOR_HINT}</p>
      ) : (
        <>
          <div className="source-modes" role="group" aria-label="Web source mode">
            {MODES.map(([mode, text]) => (
              <button
                key={mode}
                type="button"
                className={form.sourceMode === mode ? "source-mode active" : "source-mode"}
                aria-pressed={form.sourceMode === mode}
                onClick={() => actions.patch({ sourceMode: mode })}
              >
                {text}
              </button>
            ))}
          </div>
          {sources.length > 0 && (
            <ul className="data-list">
              {sources.map((source) => (
                <li key={source.id} className="source-row">
                  <span className="source-text" title={source.url_or_query}>
                    {cut(source.url_or_query, SOURCE_TEXT_LENGTH)}
                  </span>
                  {source.source_type === "search_query" && (
                    <span className="source-type-badge">search</span>
                  )}
                  <span className={`source-status-badge status-${source.status}`}>
                    {source.status}
                  </span>
                  {source.status !== "completed" && (
                    <button
                      type="button"
                      className="source-scrape"
                      onClick={() => void actions.scrape(source.id)}
                    >
                      Scrape
                    </button>
                  )}
                  <button
                    type="button"
                    className="data-delete"
                    aria-label="Delete"
                    onClick={() => void actions.deleteSource(source.id)}
                  >
                    ×
                  </button>
                </li>
              ))}
            </ul>
          )}
          <div className="source-add">
            <input
              className="data-input"
              aria-label="Web source"
              placeholder={form.sourceMode === "url" ? URL_PLACEHOLDER : "Search query..."}
              value={form.sourceInput}
              onChange={(event) => actions.patch({ sourceInput: event.target.value })}
            />
            <button
              type="button"
              className="btn btn-secondary"
              disabled={!form.sourceInput.trim()}
              onClick={() => void actions.addSource()}
            >
              {form.sourceMode === "url" ? "Add URL" : "Search"}
            </button>
          </div>
        </>
      )}
    </section>
  );
}
