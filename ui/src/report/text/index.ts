export {
  labelHeadings,
  parseRichText,
  renderInlineMarks,
  resolveLinksAndEscapes,
  richTableKind,
  splitRichCells,
  stripInlineMarks,
  titleCase,
  type InlineRun,
  type RichBlock,
} from "./richText";
export { InlineMarks, RichText, type RichTextProps } from "./RichText";
export {
  boilerplatePatterns,
  containsAny,
  dedupeBy,
  extractNumbers,
  firstSentences,
  isBoilerplate,
  normalizedKey,
  plainText,
  splitSentences,
  truncateWords,
  cutAtWord,
} from "./primitives";
export { cleanResponseText, isNoiseLine, isNoiseRow, practicalityHeaders } from "./cleaning";
export { sectionSlug, splitSections, type ResponseSection } from "./sections";
export {
  extractPipeTables,
  isTableSeparator,
  splitTableCells,
  tableTitleAbove,
  type ResponseTable,
} from "./tables";
