import type { ComponentPropsWithRef } from "react";
import { kitClass } from "./classNames";

export type ButtonVariant = "primary" | "secondary" | "ghost";

export type ButtonProps = ComponentPropsWithRef<"button"> & { variant?: ButtonVariant };

/** A plain button (never an accidental form submit unless a type is given). */
export function Button({ variant = "secondary", className, type, ...rest }: ButtonProps) {
  return (
    <button
      {...rest}
      type={type ?? "button"}
      className={kitClass("ui-button", className)}
      data-testid="Button"
      data-variant={variant}
    />
  );
}
