// The report feature: text model, visualization specs and report charts.
export * from "./text";
export * from "./viz";
export * from "./charts";
