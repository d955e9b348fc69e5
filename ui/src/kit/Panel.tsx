import type { ComponentPropsWithRef } from "react";
import { kitClass } from "./classNames";

export type NetworkIntent = "theory" | "connectivity" | "practicality";

export type PanelProps = ComponentPropsWithRef<"div"> & { intent?: NetworkIntent };

/** A block container; with an intent it switches the mode tokens to that network. */
export function Panel({ intent, className, ...rest }: PanelProps) {
  return (
    <div
      {...rest}
      className={kitClass("ui-panel", className)}
      data-testid="Panel"
      data-network={intent}
    />
  );
}
