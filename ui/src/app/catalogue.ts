/** What a session loads from the server: agents, theory summary, identity and saved data. */

import type { Agent, ClientDataEntry, ScrapedSource, TheorySummary } from "../server/apiClient";
import { DEFAULT_DENSITY_BOUNDS, type DensityBoundsRange } from "../brief/runInputs";

export interface Catalogue {
  agents: readonly Agent[];
  noFrameworksWarning: boolean;
  theorySummary: TheorySummary | null;
  clientId: string | null;
  role: string | null;
  savedData: readonly ClientDataEntry[];
  scrapedSources: readonly ScrapedSource[];
  densityBounds: DensityBoundsRange;
}

export function initialCatalogue(): Catalogue {
  return {
    agents: [],
    noFrameworksWarning: false,
    theorySummary: null,
    clientId: null,
    role: null,
    savedData: [],
    scrapedSources: [],
    densityBounds: DEFAULT_DENSITY_BOUNDS,
  };
}

/** A workspace reset forgets the session's data but keeps the summary and the bounds. */
export function clearedCatalogue(catalogue: Catalogue): Catalogue {
  return {
    ...initialCatalogue(),
    theorySummary: catalogue.theorySummary,
    densityBounds: catalogue.densityBounds,
  };
}
