/** Saves a text as a file through a temporary download link. */

export const OBJECT_URL_RELEASE_MS = 1000;

/**
 * In a browser the file lands in the download folder; in the desktop window
 * the shell turns the download into a save dialog.
 */
export function downloadText(fileName: string, content: string, contentType: string): void {
  const url = URL.createObjectURL(new Blob([content], { type: contentType }));
  const link = document.createElement("a");
  link.href = url;
  link.download = fileName;
  document.body.append(link);
  link.click();
  link.remove();
  setTimeout(() => URL.revokeObjectURL(url), OBJECT_URL_RELEASE_MS);
}
