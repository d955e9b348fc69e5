/** Validation of an address typed into the server settings. */

export type ServerAddressCheck = { ok: true; url: string } | { ok: false; error: string };

export function checkServerAddress(text: string): ServerAddressCheck {
  const url = text.trim();
  if (url === "") return { ok: false, error: "URL is required" };
  // Case-sensitive on purpose: the scheme must be written in lower case.
  if (!url.startsWith("http://") && !url.startsWith("https://")) {
    return { ok: false, error: "URL must start with http:// or https://" };
  }
  return { ok: true, url };
}
