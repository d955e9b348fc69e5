/** Exports of the visible dashboard: PDF (print dialog, or the desktop shell's PDF save) and HTML. */

import { invoke, isDesktopShell, SHELL_COMMANDS } from "../../shell/bridge";
import { downloadText } from "./downloadText";
import { exportDocumentOf, findVisibleDashboard, pageStyleNonce } from "./exportDocument";
import { reportFileSlug, reportTitle } from "./exportTitle";
import { EXPORT_READY_TIMEOUT_MS, waitForExportReady } from "./waitForExportReady";

export const PDF_NOT_READY =
  "The report dashboard is not ready yet. Wait until the response is visible, then try Download PDF again.";
export const HTML_NOT_READY =
  "The report dashboard is not ready yet. Wait until the response is visible, then try the HTML download again.";
export const PRINT_UNAVAILABLE =
  "This environment cannot open the PDF print dialog. Use the HTML fallback download instead.";
export const PRINT_FRAME_TITLE = "Sagewell PDF export";
export const PRINT_FRAME_REMOVAL_MS = 2000;

export interface ExportOptions {
  readonly title?: string;
  readonly timeoutMs?: number;
}

/** How a PDF export ended: printed (browser), saved to a file, or the save was cancelled. */
export type PdfExportOutcome =
  | { readonly kind: "print-dialog" }
  | { readonly kind: "saved"; readonly path: string }
  | { readonly kind: "cancelled" };

function printFrame(): HTMLIFrameElement {
  const frame = document.createElement("iframe");
  frame.title = PRINT_FRAME_TITLE;
  Object.assign(frame.style, {
    position: "fixed",
    insetInlineEnd: "0",
    insetBlockEnd: "0",
    width: "1px",
    height: "1px",
    border: "0",
    opacity: "0",
    pointerEvents: "none",
  });
  document.body.append(frame);
  return frame;
}

async function printThroughFrame(dashboard: HTMLElement, options: ExportOptions): Promise<void> {
  const frame = printFrame();
  try {
    const view = frame.contentWindow;
    const doc = frame.contentDocument;
    if (!view || !doc || typeof view.print !== "function") throw new Error(PRINT_UNAVAILABLE);
    doc.open();
    doc.write(exportDocumentOf(dashboard, reportTitle(options.title), pageStyleNonce()));
    doc.close();
    await waitForExportReady(doc, options.timeoutMs ?? EXPORT_READY_TIMEOUT_MS);
    view.focus();
    view.print();
  } finally {
    setTimeout(() => frame.remove(), PRINT_FRAME_REMOVAL_MS);
  }
}

/** The shell prints the document to a file the user picks; a cancelled dialog is no failure. */
async function saveThroughShell(dashboard: HTMLElement, title: string): Promise<PdfExportOutcome> {
  const answer = await invoke<{ saved?: unknown; path?: unknown }>(SHELL_COMMANDS.saveReportPdf, {
    html: exportDocumentOf(dashboard, title),
    fileName: `${reportFileSlug(title)}.pdf`,
  }).catch((error: unknown) => {
    throw error instanceof Error ? error : new Error(String(error));
  });
  return answer?.saved === true
    ? { kind: "saved", path: typeof answer.path === "string" ? answer.path : "" }
    : { kind: "cancelled" };
}

export async function exportDashboardPdf(options: ExportOptions = {}): Promise<PdfExportOutcome> {
  const dashboard = findVisibleDashboard();
  if (!dashboard) throw new Error(PDF_NOT_READY);
  if (isDesktopShell()) return saveThroughShell(dashboard, reportTitle(options.title));
  await printThroughFrame(dashboard, options);
  return { kind: "print-dialog" };
}

export function downloadDashboardHtml(options: ExportOptions = {}): void {
  const dashboard = findVisibleDashboard();
  if (!dashboard) throw new Error(HTML_NOT_READY);
  const title = reportTitle(options.title);
  downloadText(
    `${reportFileSlug(title)}.html`,
    exportDocumentOf(dashboard, title),
    "text/html;charset=utf-8",
  );
}
