/** A versioned declarative chart description as the theory field passes it on (drawn by the report views). */
export type VisualizationSpec = Readonly<Record<string, unknown>>;
