/** Addresses of the images carried with the interface. */

export function assetUrl(path: string, base = "/"): string {
  const root = base.endsWith("/") ? base : `${base}/`;
  return root + path.replace(/^\/+/, "");
}

export const LOGO_URL = assetUrl("sagewell-logo.png");
export const ICON_URL = assetUrl("sagewell-icon.png");
