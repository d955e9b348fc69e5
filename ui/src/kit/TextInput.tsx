import { forwardRef, type ComponentPropsWithoutRef } from "react";
import { kitClass } from "./classNames";

export type TextInputProps = ComponentPropsWithoutRef<"input">;

export const TextInput = /* @__PURE__ */ forwardRef<HTMLInputElement, TextInputProps>(
  function TextInput({ className, type, ...rest }, ref) {
    return (
      <input
        {...rest}
        ref={ref}
        type={type ?? "text"}
        className={kitClass("ui-text-input", className)}
        data-testid="TextInput"
      />
    );
  },
);
