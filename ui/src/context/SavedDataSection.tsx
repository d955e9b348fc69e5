import type { ClientDataEntry } from "../server/apiClient";
import { entryLabel, entryPreview } from "./contextTexts";
import type { ClientContextActions } from "./useClientContext";

export const UPLOAD_ACCEPT = ".pdf,.docx,.doc,.txt,.html,.csv";

/** Saved data entries with the add form and the file upload. */
export function SavedDataSection(props: {
  clientId: string | null;
  savedData: readonly ClientDataEntry[];
  actions: ClientContextActions;
}) {
  const { actions, clientId, savedData } = props;
  const { form } = actions;
  const canSave = !!clientId && !!form.label.trim() && !!form.content.trim() && !form.saving;
  const canUpload = !!clientId && !!form.file && !form.uploading;
  return (
    <section className="data-section" aria-labelledby="saved-data-title">
      <h3 id="saved-data-title" className="data-section-title">
        My Saved Data <span className="data-count">{savedData.length} entries</span>
      </h3>
      {savedData.length > 0 && (
        <ul className="data-list">
          {savedData.map((entry) => (
            <li key={entry.id} className="data-entry">
              <div className="data-entry-text">
                <span className="data-entry-label">{entryLabel(entry)}</span>
                <span className="data-entry-preview">{entryPreview(entry)}</span>
              </div>
              <button
                type="button"
                className="data-delete"
                aria-label="Delete"
                onClick={() => void actions.deleteEntry(entry.id)}
              >
                ×
              </button>
            </li>
          ))}
        </ul>
      )}
      <input
        className="data-input"
        aria-label="Entry label"
        placeholder="Label (e.g. Q4 Report)"
        value={form.label}
        onChange={(event) => actions.patch({ label: event.target.value })}
      />
      <textarea
        className="data-input data-content"
        aria-label="Entry content"
        rows={3}
        placeholder="Paste content..."
        value={form.content}
        onChange={(event) => actions.patch({ content: event.target.value })}
      />
      <button
        type="button"
        className="btn btn-secondary"
        disabled={!canSave}
        onClick={() => void actions.saveEntry()}
      >
        {form.saving ? "Saving..." : "Save entry"}
      </button>
      <p className="data-divider">— or upload a file —</p>
      <input
        key={form.fileInputKey}
        type="file"
        className="data-upload-input"
        aria-label="File to upload"
        accept={UPLOAD_ACCEPT}
        onChange={(event) => actions.patch({ file: event.target.files?.[0] ?? null })}
      />
      <button
        type="button"
        className="btn btn-secondary"
        disabled={!canUpload}
        aria-busy={form.uploading}
        onClick={() => void actions.uploadFile()}
      >
        {form.uploading ? "Uploading..." : "Upload"}
      </button>
      {form.uploading && <progress className="data-upload-progress" aria-label="Uploading" />}
    </section>
  );
}
