import { forwardRef, type ComponentPropsWithoutRef } from "react";
import { kitClass } from "./classNames";

export type ButtonVariant = "primary" | "secondary" | "ghost";

export type ButtonProps = ComponentPropsWithoutRef<"button"> & { variant?: ButtonVariant };

/** A plain button (never an accidental form submit unless a type is given). */
export const Button = /* @__PURE__ */ forwardRef<HTMLButtonElement, ButtonProps>(function Button(
  { variant = "secondary", className, type, ...rest },
  ref,
) {
  return (
    <button
      {...rest}
      ref={ref}
      type={type ?? "button"}
      className={kitClass("ui-button", className)}
      data-testid="Button"
      data-variant={variant}
    />
  );
});
