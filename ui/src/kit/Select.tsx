import { forwardRef, type ComponentPropsWithoutRef } from "react";
import { kitClass } from "./classNames";

export type SelectProps = ComponentPropsWithoutRef<"select">;

export const Select = /* @__PURE__ */ forwardRef<HTMLSelectElement, SelectProps>(function Select(
  { className, ...rest },
  ref,
) {
  return (
    <select {...rest} ref={ref} className={kitClass("ui-select", className)} data-testid="Select" />
  );
});
