/** Waits until an export document can be printed: style sheets and fonts loaded, two frames drawn. */

export const EXPORT_READY_TIMEOUT_MS = 12000;

function stylesheetsSettled(doc: Document): Promise<void> {
  const pending = [...doc.querySelectorAll<HTMLLinkElement>('link[rel="stylesheet"]')]
    .filter((link) => !link.sheet)
    .map(
      (link) =>
        new Promise<void>((resolve) => {
          link.addEventListener("load", () => resolve(), { once: true });
          link.addEventListener("error", () => resolve(), { once: true });
        }),
    );
  return Promise.all(pending).then(() => undefined);
}

function fontsSettled(doc: Document): Promise<void> {
  const fonts = (doc as Document & { fonts?: FontFaceSet }).fonts;
  if (!fonts?.ready) return Promise.resolve();
  return fonts.ready.then(
    () => undefined,
    () => undefined,
  );
}

function twoFrames(view: Window | null): Promise<void> {
  if (!view?.requestAnimationFrame) return Promise.resolve();
  return new Promise((resolve) =>
    view.requestAnimationFrame(() => view.requestAnimationFrame(() => resolve())),
  );
}

/** Never fails: sheets or fonts that never finish only delay printing until the time-out. */
export async function waitForExportReady(
  doc: Document,
  timeoutMs: number = EXPORT_READY_TIMEOUT_MS,
): Promise<void> {
  let timer: ReturnType<typeof setTimeout> | undefined;
  const timeout = new Promise<void>((resolve) => {
    timer = setTimeout(resolve, timeoutMs);
  });
  await Promise.race([Promise.all([stylesheetsSettled(doc), fontsSettled(doc)]), timeout]);
  clearTimeout(timer);
  await twoFrames(doc.defaultView);
}
