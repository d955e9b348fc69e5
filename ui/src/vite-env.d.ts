/// <reference types="vite/client" />

interface ImportMetaEnv {
  /** Analysis server address; wins over VITE_API_URL when non-empty. */
  readonly VITE_API_BASE_URL?: string;
  readonly VITE_API_URL?: string;
  /** "web" or "desktop". */
  readonly VITE_PLATFORM?: string;
  /** Address that support links write to. */
  readonly VITE_SUPPORT_EMAIL?: string;
}

interface ImportMeta {
  readonly env: ImportMetaEnv;
}
