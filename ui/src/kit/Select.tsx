import type { ComponentPropsWithRef } from "react";
import { kitClass } from "./classNames";

export type SelectProps = ComponentPropsWithRef<"select">;

export function Select({ className, ...rest }: SelectProps) {
  return <select {...rest} className={kitClass("ui-select", className)} data-testid="Select" />;
}
