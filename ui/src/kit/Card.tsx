import { forwardRef, type ComponentPropsWithoutRef } from "react";
import { kitClass } from "./classNames";

export type CardVariant = "default" | "inset";

export type CardProps = ComponentPropsWithoutRef<"div"> & { variant?: CardVariant };

export const Card = /* @__PURE__ */ forwardRef<HTMLDivElement, CardProps>(function Card(
  { variant = "default", className, ...rest },
  ref,
) {
  return (
    <div
      {...rest}
      ref={ref}
      className={kitClass("ui-card", className)}
      data-testid="Card"
      data-variant={variant}
    />
  );
});
