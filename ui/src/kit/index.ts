// The components are created "/* @__PURE__ */", so the build drops the ones no screen uses.
export { Button, type ButtonProps, type ButtonVariant } from "./Button";
export { Card, type CardProps, type CardVariant } from "./Card";
export { Panel, type PanelProps, type NetworkIntent } from "./Panel";
export { TextInput, type TextInputProps } from "./TextInput";
export { Select, type SelectProps } from "./Select";
export { Toggle, type ToggleProps } from "./Toggle";
export {
  THEME_STORAGE_KEY,
  applyTheme,
  initTheme,
  readStoredTheme,
  setTheme,
  type Theme,
} from "./theme";
