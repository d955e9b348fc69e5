import { useCallback, useEffect, useMemo, useRef, useState } from "react";
import { errorMessage, type ClientDataEntry, type ScrapedSource } from "../server/apiClient";
import {
  addClientData,
  addScrapedSource,
  deleteClientData,
  deleteScrapedSource,
  scrapeSource,
  uploadClientFile,
  type SourceType,
} from "../server/dataSources";

/** The panel's own fields: the new entry, the chosen file, the web-source input, busy flags. */
export interface ContextForm {
  label: string;
  content: string;
  file: File | null;
  /** Changes whenever the file chooser must be emptied. */
  fileInputKey: number;
  sourceInput: string;
  sourceMode: SourceType;
  saving: boolean;
  uploading: boolean;
  dataError: string;
}

export function initialContextForm(): ContextForm {
  return {
    label: "",
    content: "",
    file: null,
    fileInputKey: 0,
    sourceInput: "",
    sourceMode: "url",
    saving: false,
    uploading: false,
    dataError: "",
  };
}

type ListUpdate<T> = (update: (list: readonly T[]) => readonly T[]) => void;

export interface ClientContextOptions {
  clientId: string | null;
  updateSavedData: ListUpdate<ClientDataEntry>;
  updateScrapedSources: ListUpdate<ScrapedSource>;
}

/**
 * The context panel's actions on saved data and web sources. Answers that arrive
 * after a workspace reset are dropped, so a cleared session is never refilled.
 */
export function useClientContext(options: ClientContextOptions) {
  const [form, setForm] = useState<ContextForm>(initialContextForm);
  const generation = useRef(0);
  const optionsRef = useRef(options);
  useEffect(() => {
    optionsRef.current = options;
  });

  const patch = useCallback(
    (change: Partial<ContextForm>) => setForm((current) => ({ ...current, ...change })),
    [],
  );

  const reset = useCallback(() => {
    generation.current += 1;
    setForm((current) => ({ ...initialContextForm(), fileInputKey: current.fileInputKey + 1 }));
  }, []);

  // The actions keep their identity while the form stays the same, so the panel is not
  // drawn again for every keystroke in the decision brief.
  return useMemo(() => {
    /** True while no reset happened since the action began. */
    const session = () => {
      const started = generation.current;
      return () => started === generation.current;
    };

    async function saveEntry() {
      const { clientId, updateSavedData } = optionsRef.current;
      const label = form.label.trim();
      const content = form.content.trim();
      if (!clientId || !label || !content || form.saving) return;
      patch({ saving: true });
      const current = session();
      try {
        const entry = await addClientData(clientId, label, content);
        if (!current()) return;
        updateSavedData((list) => [...list, entry]);
        patch({ label: "", content: "" });
      } catch (error) {
        if (current()) patch({ dataError: errorMessage(error) || "Save failed" });
      } finally {
        if (current()) patch({ saving: false });
      }
    }

    async function deleteEntry(entryId: string) {
      const { clientId, updateSavedData } = optionsRef.current;
      if (!clientId) return;
      const current = session();
      try {
        await deleteClientData(clientId, entryId);
        if (current()) updateSavedData((list) => list.filter((entry) => entry.id !== entryId));
      } catch (error) {
        if (current()) patch({ dataError: errorMessage(error) || "Delete failed" });
      }
    }

    async function uploadFile() {
      const { clientId, updateSavedData } = optionsRef.current;
      const file = form.file;
      if (!clientId || !file || form.uploading) return;
      patch({ uploading: true });
      const current = session();
      try {
        const entry = await uploadClientFile(clientId, file);
        if (!current()) return;
        updateSavedData((list) => [...list, entry]);
        setForm((state) => ({ ...state, file: null, fileInputKey: state.fileInputKey + 1 }));
      } catch (error) {
        if (current()) patch({ dataError: errorMessage(error) || "Upload failed" });
      } finally {
        if (current()) patch({ uploading: false });
      }
    }

    const setSourceStatus = (id: string, status: unknown, detail: unknown) => {
      if (typeof status !== "string") return;
      const word = typeof detail === "string" ? { detail } : {};
      optionsRef.current.updateScrapedSources((list) =>
        list.map((source) => (source.id === id ? { ...source, status, ...word } : source)),
      );
    };

    // Web-source failures are silent: the list simply stays as it was.
    async function scrape(id: string) {
      const current = session();
      try {
        const answer = await scrapeSource(id);
        if (current()) setSourceStatus(id, answer?.status, answer?.detail);
      } catch {
        /* silent */
      }
    }

    async function addSource() {
      const text = form.sourceInput.trim();
      if (!text) return;
      const current = session();
      try {
        const source = await addScrapedSource(text, form.sourceMode);
        if (!current()) return;
        optionsRef.current.updateScrapedSources((list) => [source, ...list]);
        patch({ sourceInput: "" });
        await scrape(source.id);
      } catch {
        /* silent */
      }
    }

    async function deleteSource(id: string) {
      const current = session();
      try {
        await deleteScrapedSource(id);
        if (!current()) return;
        optionsRef.current.updateScrapedSources((list) =>
          list.filter((source) => source.id !== id),
        );
      } catch {
        /* silent */
      }
    }

    return {
      form,
      patch,
      reset,
      saveEntry,
      deleteEntry,
      uploadFile,
      addSource,
      scrape,
      deleteSource,
    };
  }, [form, patch, reset]);
}

export type ClientContextActions = ReturnType<typeof useClientContext>;
