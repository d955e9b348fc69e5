/** The standalone document a report is printed or saved as: a copy of the visible dashboard. */

const DASHBOARD_SELECTOR = "[data-response-dashboard], .response-dashboard";
const MARKED = '[data-pdf-export="true"]';

/** The last dashboard that is rendered, else the last one, else null. */
export function findVisibleDashboard(root: ParentNode = document): HTMLElement | null {
  const all = [...root.querySelectorAll<HTMLElement>(DASHBOARD_SELECTOR)];
  for (let i = all.length - 1; i >= 0; i -= 1) {
    if (all[i].getClientRects().length > 0) return all[i];
  }
  return all.at(-1) ?? null;
}

/** A deep copy marked for export with every disclosure open; the original is untouched. */
export function cloneForExport(dashboard: HTMLElement): HTMLElement {
  const copy = dashboard.cloneNode(true) as HTMLElement;
  copy.setAttribute("data-pdf-export", "true");
  for (const details of copy.querySelectorAll("details")) details.open = true;
  return copy;
}

/**
 * Moves the copy's style attributes into rules of their own. A page whose
 * security policy refuses style attributes still applies these, and the
 * standalone file looks the same either way.
 */
export function liftInlineStyles(copy: HTMLElement): string {
  const rules: string[] = [];
  const styled = [copy, ...copy.querySelectorAll<HTMLElement>("[style]")].filter((element) =>
    element.hasAttribute("style"),
  );
  styled.forEach((element, index) => {
    const declarations = element.getAttribute("style") ?? "";
    element.removeAttribute("style");
    if (declarations.trim() === "") return;
    element.setAttribute("data-export-style", String(index + 1));
    rules.push(`[data-export-style="${index + 1}"] { ${declarations} }`);
  });
  return rules.join("\n");
}

const linkTag = (href: string) => `<link rel="stylesheet" href="${href.replace(/"/g, "&quot;")}">`;

/** The page's style rules as markup: readable sheets inline, unreadable ones as links. */
export function collectStyles(doc: Document = document): string {
  const inline: string[] = [];
  const links: string[] = [];
  for (const sheet of doc.styleSheets) {
    let rules: CSSRuleList | null;
    try {
      rules = sheet.cssRules;
    } catch {
      rules = null; // a sheet the page may not read
    }
    if (rules && rules.length > 0) {
      inline.push([...rules].map((rule) => rule.cssText).join("\n"));
      continue;
    }
    const owner = sheet.ownerNode;
    if (owner instanceof HTMLLinkElement && owner.rel === "stylesheet")
      links.push(linkTag(owner.href));
  }
  if (inline.length > 0) return [`<style>${inline.join("\n")}</style>`, ...links].join("\n");
  return [...doc.querySelectorAll<HTMLElement>('style, link[rel="stylesheet"]')]
    .map((element) =>
      element instanceof HTMLLinkElement ? linkTag(element.href) : element.outerHTML,
    )
    .join("\n");
}

/** Paper rules: letter pages, white surfaces, dark text, nothing split across a page break. */
export const PRINT_STYLE = [
  "@page { size: letter; margin: 0.45in; }",
  "html, body { margin: 0; min-height: 100%; background: #ffffff !important; color: #111111 !important; overflow: visible !important; }",
  "body { padding: 0; -webkit-print-color-adjust: exact; print-color-adjust: exact; }",
  `${MARKED} { width: 100%; max-width: none; gap: 12px; color: #111111 !important; }`,
  `${MARKED} .response-dashboard-grid, ${MARKED} .response-visual-gallery { display: block !important; }`,
  `${MARKED} .response-panel, ${MARKED} .dashboard-rec-card, ${MARKED} .response-visual-card, ${MARKED} .scenario-card, ${MARKED} .supporting-detail-section { break-inside: avoid; page-break-inside: avoid; margin: 0 0 12px; box-shadow: none !important; background: #ffffff !important; border-color: #cfcfcf !important; }`,
  `${MARKED} .response-chart { width: 100%; height: 245px; max-height: 245px; overflow: visible; }`,
  `${MARKED} details > summary::after { display: none !important; }`,
  `${MARKED} .response-table-wrap { overflow: visible !important; }`,
  `${MARKED} tr, ${MARKED} .response-dashboard-header { break-inside: avoid; page-break-inside: avoid; }`,
  // The saved file keeps the paper look on screen too: dark text on light surfaces throughout.
  `${MARKED} * { color: #111111 !important; }`,
  `${MARKED} .response-meta-tile { background: #ffffff !important; border-color: #cfcfcf !important; }`,
  `${MARKED} .response-panel > summary, ${MARKED} .response-table th { background: #f2f2f2 !important; }`,
  `${MARKED} .response-table th, ${MARKED} .response-table td { border-color: #d6d6d6 !important; }`,
  `${MARKED} .response-chart text:not(.response-chart-reference text), ${MARKED} .risk-dot { fill: #333333 !important; }`,
  `${MARKED} .response-chart-axis { stroke: #666666 !important; }`,
  `${MARKED} .response-chart, ${MARKED} .response-visual-card > * { break-inside: avoid; page-break-inside: avoid; }`,
  ".export-report-heading { margin: 0 0 12px; color: #111111; font-family: sans-serif; }",
  ".export-report-heading h1 { margin: 0; font-size: 18px; }",
  ".export-report-heading p { margin: 4px 0 0; font-size: 12px; color: #444444; }",
].join("\n");

const stripMarkup = (text: string) => text.replace(/[<>&"]/g, "");

export interface ExportDocumentParts {
  /** Outer markup of the marked dashboard copy. */
  readonly markup: string;
  /** Markup of the collected styles. */
  readonly styles: string;
  readonly title: string;
  /** The date printed under the title on the first page. */
  readonly date?: Date;
  /** The page's style nonce, when its security policy asks for one. */
  readonly nonce?: string;
  /** The report's language, for screen readers and hyphenation (default "en"). */
  readonly lang?: string;
}

/** The export document: LF line breaks, two-blank indentation. */
export function buildExportDocument(parts: ExportDocumentParts): string {
  const title = stripMarkup(parts.title);
  const nonce = parts.nonce ? ` nonce="${stripMarkup(parts.nonce)}"` : "";
  const styles = nonce ? parts.styles.replace(/<style(?=[\s>])/g, `<style${nonce}`) : parts.styles;
  const date = (parts.date ?? new Date()).toLocaleDateString(undefined, {
    year: "numeric",
    month: "long",
    day: "numeric",
  });
  return [
    "<!doctype html>",
    `<html lang="${stripMarkup(parts.lang || "en")}">`,
    "  <head>",
    '    <meta charset="utf-8">',
    '    <meta name="viewport" content="width=device-width, initial-scale=1">',
    `    <title>${title}</title>`,
    `    ${styles}`,
    `    <style${nonce}>${PRINT_STYLE}</style>`,
    "  </head>",
    "  <body>",
    `    <header class="export-report-heading"><h1>${title}</h1><p>${stripMarkup(date)}</p></header>`,
    `    ${parts.markup}`,
    "  </body>",
    "</html>",
  ].join("\n");
}

/** The style nonce of the current page, if its policy uses one. */
export function pageStyleNonce(doc: Document = document): string | undefined {
  const element = doc.querySelector<HTMLElement>("style[nonce], script[nonce]");
  return element?.nonce || element?.getAttribute("nonce") || undefined;
}

/** The export document of a dashboard element, styles and inline styles included. */
export function exportDocumentOf(dashboard: HTMLElement, title: string, nonce?: string): string {
  const copy = cloneForExport(dashboard);
  const lifted = liftInlineStyles(copy);
  const styles = collectStyles();
  return buildExportDocument({
    markup: copy.outerHTML,
    styles: lifted ? `${styles}\n    <style>${lifted}</style>` : styles,
    title,
    nonce,
    lang: document.documentElement.lang,
  });
}
