import { forwardRef, type ComponentPropsWithoutRef } from "react";
import { kitClass } from "./classNames";

export type NetworkIntent = "theory" | "connectivity" | "practicality";

export type PanelProps = ComponentPropsWithoutRef<"div"> & { intent?: NetworkIntent };

/** A block container; with an intent it switches the mode tokens to that network. */
export const Panel = /* @__PURE__ */ forwardRef<HTMLDivElement, PanelProps>(function Panel(
  { intent, className, ...rest },
  ref,
) {
  return (
    <div
      {...rest}
      ref={ref}
      className={kitClass("ui-panel", className)}
      data-testid="Panel"
      data-network={intent}
    />
  );
});
