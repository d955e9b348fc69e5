import type { ComponentPropsWithRef } from "react";
import { kitClass } from "./classNames";

export type CardVariant = "default" | "inset";

export type CardProps = ComponentPropsWithRef<"div"> & { variant?: CardVariant };

export function Card({ variant = "default", className, ...rest }: CardProps) {
  return (
    <div
      {...rest}
      className={kitClass("ui-card", className)}
      data-testid="Card"
      data-variant={variant}
    />
  );
}
